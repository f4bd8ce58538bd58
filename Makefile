# The two commands a new user needs. Both install what is missing, configure and build.
BUILD ?= build
CMAKE_ARGS ?=
# More ctest options, e.g. CTEST_ARGS="-LE alone" to leave out the window tests run one by one.
CTEST_ARGS ?=
JOBS ?= 2

.PHONY: run test build deps install deb clean

run: build
	$(BUILD)/bin/brindle --demo

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@tools/install-deps.sh

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

# The Debian package brindle_<version>_<arch>.deb in this folder, made by the Debian tools from
# debian/ (tests and benchmarks are not built; `make test` runs them).
deb: deps
	DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" dpkg-buildpackage -b -us -uc
	name=brindle_$$(dpkg-parsechangelog -S Version)_$$(dpkg-architecture -qDEB_HOST_ARCH); \
	mv ../$$name.deb ../$$name.buildinfo ../$$name.changes .

clean:
	rm -rf $(BUILD)

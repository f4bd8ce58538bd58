#!/bin/sh
# Installs the Debian packages that building and testing Brindle need, and only those missing.
# fonts-noto-cjk draws the Korean and Chinese texts, so the caption-fit test measures real glyphs.
# qt6-translations-l10n holds Qt's own texts (standard buttons, file chooser) in the nine languages.
# openbox publishes the focused window (_NET_ACTIVE_WINDOW) for the per-application profile test.
# libwayland-dev (wayland-scanner among it) builds the Wayland focus watcher; sway and foot run
# the Wayland per-application profile test (a headless compositor, two clients).
# libxcb-xtest0-dev: the key assignment dialog hands media keys back to the desktop while it
# holds the keyboard.
# man-db reads the generated manual pages in their test.
# python3 runs the include check and the runner of single window test functions.
# debhelper, dpkg-dev, fakeroot and lintian build and check the Debian package (make deb).
set -e
packages="cmake make g++ pkg-config git python3 clang clang-format libgtest-dev libgmock-dev libbenchmark-dev
qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-image-formats-plugins libgl-dev
fonts-noto-cjk xvfb xdotool trayer libxcb1-dev libxcb-xtest0-dev openbox qt6-translations-l10n man-db
debhelper dpkg-dev fakeroot lintian
libwayland-dev sway foot"
missing=""
# dbus, at-spi2-core and python3-pyatspi run the journeys (tests/e2e): the program read and worked
# through the accessibility bus as a screen reader sees it.
packages="$packages dbus at-spi2-core python3-pyatspi"
# python3-dbus and python3-gi play the desktop's screen saver and logind for the idle-lights test.
packages="$packages python3-dbus python3-gi"
# gdbus (libglib2.0-bin) calls the program's session bus interface in a journey.
packages="$packages libglib2.0-bin"
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
echo "Installing missing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing

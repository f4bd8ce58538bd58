#!/bin/sh
# Runs a test under a private D-Bus session bus of its own; exit code 77 (a skip for CTest) when
# dbus-run-session is not installed.
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "SKIP: dbus-run-session is not installed (tools/install-deps.sh installs it)"
    exit 77
fi
exec dbus-run-session -- "$@"

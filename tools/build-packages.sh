#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the Debian packages that building docmodel against Qt QT (5 or 6) needs, with a font for
# the windows drawn offscreen and, for Qt 6, Qt Qml for the test of the QML bindings; fails for
# another version.
#
#   tools/build-packages.sh QT
set -euo pipefail

case "${1:-}" in
5) qt_package=qtbase5-dev ;;
6) qt_package="qt6-base-dev qt6-declarative-dev qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript" ;;
*) echo "Qt major version must be 5 or 6, not '${1:-}'" >&2; exit 2 ;;
esac
echo cmake ninja-build g++ pkg-config binutils "$qt_package" fonts-dejavu-core

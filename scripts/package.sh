#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# purselog_VERSION_ARCH.deb in the top folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
(cd build && cpack -G DEB -B "$PWD/package" > /dev/null)
cp build/package/purselog_*.deb .
ls purselog_*.deb

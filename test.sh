#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (embedded books, the
# tests' own Firebird server on a free loopback port, headless windows).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure -j2 --timeout 1200

#!/usr/bin/env bash
# Installs what is missing, builds, prepares the embedded demo books beside the
# program (build/bin/purselog.ini and purselog.fdb) and starts Purselog.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
bin=build/bin
if [ ! -f "$bin/purselog.ini" ]; then
  cat > "$bin/purselog.ini" <<'INI'
[FIREBIRD]
FBData=purselog.fdb
FBPath=./
FBServer=localhost
FBName=SYSDBA
FBPassw=
FBPort=3050
FBProtocol=LOCAL
INI
fi
if [ ! -f "$bin/purselog.fdb" ]; then
  "$bin/purselog-admin" create --company "DEMO TRADING CO" --data-version "1.0" --demo
fi
mkdir -p "$bin/backups"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Purselog under Xvfb (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/purselog"
fi
exec "$bin/purselog"

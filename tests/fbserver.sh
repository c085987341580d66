#!/usr/bin/env bash
# Starts or stops a Firebird server of the tests' own: its own root, security
# database and lock folder, listening on a free loopback port. No root rights
# and no system server are needed. The port is written to DIR/port. DIR and
# its lock folder are the user's alone (0700): nobody else may plant files or
# links among the engine's lock files.
set -euo pipefail
cmd=$1
dir=$2

# Stops unless $1 is a real folder of ours with mode 0700.
require_private() {
  if [ -L "$1" ] || [ ! -d "$1" ] || [ "$(stat -c %u "$1")" != "$(id -u)" ] || [ "$(stat -c %a "$1")" != 700 ]; then
    echo "$1 is not a private folder of this user (mode 0700); refusing to use it" >&2
    exit 1
  fi
}
# True when process $1 itself listens on loopback port $2: another server
# on a reused port must never pass for ours.
listens_for() {
  local inodes hex
  hex=$(printf '%04X' "$2")
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  [ -n "$inodes" ] || return 1
  awk -v hex="$hex" -v inodes="$inodes" '
    BEGIN { n = split(inodes, a, "\n"); for (i = 1; i <= n; i++) if (a[i] != "") ours[a[i]] = 1 }
    NR > 1 { split($2, local, ":"); if (local[2] == hex && $4 == "0A" && ($10 in ours)) found = 1 }
    END { exit !found }' /proc/net/tcp
}

case "$cmd" in
start)
  if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
    kill -TERM "$(cat "$dir/pid")" || true
    sleep 1
  fi
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  # Without -p: a folder someone made meanwhile is an error, not a folder to use.
  mkdir -m 0700 "$dir"
  mkdir -m 0700 "$dir/lock"
  require_private "$dir"
  require_private "$dir/lock"
  mkdir -p "$dir/root" "$dir/data"
  chmod 777 "$dir/data"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  for f in /usr/lib/x86_64-linux-gnu/firebird/3.0/plugins.conf /etc/firebird/3.0/databases.conf; do
    [ -f "$f" ] && cp "$f" "$dir/root/" || true
  done
  printf 'RemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %s/root/security3.fdb\n' \
    "$port" "$dir" > "$dir/root/firebird.conf"
  export FIREBIRD=$dir/root FIREBIRD_LOCK=$dir/lock
  echo "create database '$dir/root/security3.fdb';" | isql-fb -q
  isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$dir/root/security3.fdb"
  echo "create or alter user SYSDBA password 'secret'; commit;" | isql-fb -q -user SYSDBA "$dir/root/security3.fdb"
  setsid /usr/sbin/firebird > "$dir/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/pid"
  for _ in $(seq 1 100); do
    if listens_for "$(cat "$dir/pid")" "$port"; then
      echo "$port" > "$dir/port"
      echo "firebird listening on 127.0.0.1:$port"
      exit 0
    fi
    sleep 0.1
  done
  echo "the test server did not start" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
  ;;
resume)
  # Starts the server again on the same port with the same databases.
  port=$(cat "$dir/port")
  require_private "$dir"
  require_private "$dir/lock"
  export FIREBIRD=$dir/root FIREBIRD_LOCK=$dir/lock
  setsid /usr/sbin/firebird >> "$dir/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/pid"
  for _ in $(seq 1 100); do
    if listens_for "$(cat "$dir/pid")" "$port"; then
      exit 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "the test server did not start again on port $port (another program may hold it now)" >&2
  tail -5 "$dir/server.log" >&2 || true
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    kill -TERM "$(cat "$dir/pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$(cat "$dir/pid")" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  ;;
*)
  echo "usage: $0 start|resume|stop DIR" >&2
  exit 2
  ;;
esac

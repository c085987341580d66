#!/usr/bin/env bash
# Installs Purselog into a scratch prefix and uses the installed programs the
# way a user does, with a scratch home: the menu entry and metainfo validate,
# the first start asks for the business name (typed into the real dialog
# under Xvfb), the window carries that name, the books are in the user's data
# folder, the second start opens them without asking; the admin tool finds
# the same folder, backs it up and restores it; a folder with a purselog.ini
# beside the programs stays a portable folder.
# usage: test_install.sh BUILD_DIR VERSION
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" > /dev/null || { echo "SKIP: $1 is not installed"; exit 77; }; }

# --- the graphical part, run under xvfb-run by the main part below ----------
if [ "${1:-}" = "--gui" ]; then
  prefix=$2 work=$3
  pids=()
  trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2> /dev/null || true; done' EXIT
  unset QT_QPA_PLATFORM XDG_DATA_HOME
  export HOME=$work/home
  data=$HOME/.local/share/purselog

  # Waits for a visible window whose title starts with $1; prints its id.
  window() { timeout 120 xdotool search --sync --onlyvisible --name "^$1" | head -n 1; }
  stop() { # the program started last: asked to end, then made to
    local pid=${pids[-1]}
    kill -TERM "$pid" 2> /dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  }

  # First start: the dialog, the typed name, the window titled with it.
  "$prefix/bin/purselog" > "$work/first-start.log" 2>&1 & pids+=($!)
  dlg=$(window "Welcome to Purselog") || fail "no first-run dialog (log: $(cat "$work/first-start.log"))"
  [ ! -e "$data" ] || fail "the data folder was made before the name was given"
  xdotool windowfocus --sync "$dlg"
  xdotool type --delay 40 "Acme Traders"
  xdotool key Return
  main=$(window "Purselog - ACME TRADERS") || fail "no main window titled with the business name"
  [ -z "$(xdotool search --onlyvisible --name '^Welcome to Purselog' || true)" ] || fail "the dialog stayed open"
  stop

  [ "$(cd "$data" && find . | sort | tr '\n' ' ')" = ". ./backups ./purselog.fdb ./purselog.ini " ] ||
    fail "data folder holds: $(cd "$data" && find . | sort | tr '\n' ' ')"
  printf '[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBServer=localhost\nFBName=SYSDBA\nFBPassw=\nFBPort=3050\nFBProtocol=LOCAL\n' |
    cmp - "$data/purselog.ini" || fail "unexpected purselog.ini"
  # The data folder and the INI with its password are the user's alone.
  [ "$(stat -c %a "$data") $(stat -c %a "$data/purselog.ini")" = "700 600" ] ||
    fail "data folder and INI modes: $(stat -c %a "$data") $(stat -c %a "$data/purselog.ini")"
  ini_sum=$(sha256sum < "$data/purselog.ini")

  # Second start: straight to the books, nothing asked, nothing rewritten.
  "$prefix/bin/purselog" > "$work/second-start.log" 2>&1 & pids+=($!)
  window "Purselog - ACME TRADERS" > /dev/null || fail "second start: no main window (log: $(cat "$work/second-start.log"))"
  [ -z "$(xdotool search --name '^Welcome to Purselog' || true)" ] || fail "second start asked again"
  stop
  [ "$(sha256sum < "$data/purselog.ini")" = "$ini_sum" ] || fail "second start rewrote purselog.ini"

  # A portable folder: purselog.ini beside the programs; the user's books stay out of it.
  mkdir -p "$work/portable"
  cp "$prefix/bin/purselog" "$prefix/bin/purselog-admin" "$work/portable/"
  cp "$data/purselog.ini" "$work/portable/purselog.ini"
  "$work/portable/purselog-admin" create --company "PORTABLE CO" > "$work/portable.log" ||
    fail "portable create: $(cat "$work/portable.log")"
  grep -qx "created $work/portable/purselog.fdb" "$work/portable.log" || fail "portable create: $(cat "$work/portable.log")"
  "$work/portable/purselog" > "$work/portable-start.log" 2>&1 & pids+=($!)
  window "Purselog - PORTABLE CO" > /dev/null || fail "portable start: no main window"
  [ -z "$(xdotool search --name '^Welcome to Purselog' || true)" ] || fail "portable start asked for a name"
  stop
  exit 0
fi

# --- the main part -----------------------------------------------------------
build=$1 version=$2
need cmake
need desktop-file-validate
need appstreamcli
need xvfb-run
need xdotool
need file
work=$(mktemp -d "${TMPDIR:-/tmp}/purselog-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
export HOME=$work/home
unset XDG_DATA_HOME
mkdir -p "$HOME"

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"

expected="bin/purselog
bin/purselog-admin
share/applications/org.purselog.purselog.desktop
share/doc/purselog/changelog.gz
share/doc/purselog/copyright
share/doc/purselog/manual.md
share/icons/hicolor/128x128/apps/purselog.png
share/icons/hicolor/16x16/apps/purselog.png
share/icons/hicolor/22x22/apps/purselog.png
share/icons/hicolor/24x24/apps/purselog.png
share/icons/hicolor/256x256/apps/purselog.png
share/icons/hicolor/32x32/apps/purselog.png
share/icons/hicolor/48x48/apps/purselog.png
share/icons/hicolor/64x64/apps/purselog.png
share/icons/hicolor/scalable/apps/purselog.svg
share/man/man1/purselog-admin.1.gz
share/man/man1/purselog.1.gz
share/metainfo/org.purselog.purselog.metainfo.xml"
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$got") || true)"

for size in 16 22 24 32 48 64 128 256; do
  file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/purselog.png" | grep -q "^PNG image data, $size x $size," ||
    fail "icon ${size}x${size}: $(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/purselog.png")"
done
file -b "$prefix/share/icons/hicolor/scalable/apps/purselog.svg" | grep -q "SVG" || fail "the scalable icon is no SVG"
desktop-file-validate "$prefix/share/applications/org.purselog.purselog.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Office;Finance;' "$prefix/share/applications/org.purselog.purselog.desktop" || fail "categories"
grep -qx 'Exec=purselog' "$prefix/share/applications/org.purselog.purselog.desktop" || fail "Exec"
grep -qx 'Icon=purselog' "$prefix/share/applications/org.purselog.purselog.desktop" || fail "Icon"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.purselog.purselog.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.purselog.purselog.metainfo.xml" ||
  fail "the metainfo's releases do not name $version"
for page in purselog purselog-admin; do
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH $(echo "$page" | tr a-z A-Z) 1 .*Purselog $version" ||
    fail "man page $page"
  warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done
zcat "$prefix/share/doc/purselog/changelog.gz" | head -n 1 | grep -q "^purselog ($version) " || fail "changelog"

[ "$("$prefix/bin/purselog" --version)" = "purselog $version" ] || fail "purselog --version"
[ "$("$prefix/bin/purselog-admin" --version)" = "purselog-admin $version" ] || fail "purselog-admin --version"
"$prefix/bin/purselog" --help | grep -q "Usage:" || fail "purselog --help"
[ ! -e "$HOME/.local" ] || fail "--version or --help made something in the home"

xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --gui "$prefix" "$work" || fail "the installed program"

# The admin tool finds the same folder: the report heads carry the name.
data=$HOME/.local/share/purselog
export QT_QPA_PLATFORM=offscreen
"$prefix/bin/purselog-admin" report account-list --format html --out "$work/list.html" > /dev/null ||
  fail "admin report in the data folder"
grep -q "ACME TRADERS" "$work/list.html" || fail "the report does not name the business"

# Backup and restore of the data folder.
cp "$prefix/share/icons/hicolor/64x64/apps/purselog.png" "$data/pllogo.png"
"$prefix/bin/purselog-admin" backup --out "$work/books.zip" > /dev/null || fail "admin backup"
entries=$(unzip -Z1 "$work/books.zip" | LC_ALL=C sort | tr '\n' ' ')
# purselog-seal.txt: the change record's seal, made just before the backup (and so
# one more file restored).
[ "$entries" = "backups/ pllogo.png purselog-seal.txt purselog.fdb purselog.ini " ] || fail "backup holds: $entries"
rm "$data/pllogo.png"
"$prefix/bin/purselog-admin" restore "$work/books.zip" > "$work/restore.log" || fail "admin restore"
[ "$(head -n 1 "$work/restore.log")" = "5 data files successfully restored" ] ||
  fail "admin restore: $(cat "$work/restore.log")"
# The folder as it was is kept first, and the restore names the file.
saved=$(sed -n 's/^The folder as it was before the restore is saved in //p' "$work/restore.log")
case "$saved" in
  "$data"/backups/purselog-before-restore-*.zip) [ -f "$saved" ] || fail "no safety backup $saved" ;;
  *) fail "the restore names no safety backup: $(cat "$work/restore.log")" ;;
esac
cmp "$prefix/share/icons/hicolor/64x64/apps/purselog.png" "$data/pllogo.png" || fail "the logo did not come back"

# The admin tool before any first start makes the same books; never twice.
export HOME=$work/home2
mkdir -p "$HOME"
"$prefix/bin/purselog-admin" create --company "ADMIN MADE" > "$work/create.log" || fail "admin create: $(cat "$work/create.log")"
grep -qx "created $HOME/.local/share/purselog/purselog.fdb" "$work/create.log" || fail "admin create: $(cat "$work/create.log")"
cmp "$data/purselog.ini" "$HOME/.local/share/purselog/purselog.ini" || fail "admin create wrote another INI"
[ -d "$HOME/.local/share/purselog/backups" ] || fail "admin create made no backups folder"
if "$prefix/bin/purselog-admin" create --company "AGAIN" > /dev/null 2> "$work/again.log"; then
  fail "a second create succeeded"
fi
grep -q "already exists" "$work/again.log" || fail "second create: $(cat "$work/again.log")"

# XDG_DATA_HOME moves the data folder.
export XDG_DATA_HOME=$work/xdg
"$prefix/bin/purselog-admin" create --company "XDG CO" > /dev/null || fail "admin create with XDG_DATA_HOME"
[ -f "$work/xdg/purselog/purselog.fdb" ] && [ -f "$work/xdg/purselog/purselog.ini" ] || fail "XDG_DATA_HOME not followed"
"$prefix/bin/purselog-admin" report account-list --format html --out "$work/xdg.html" > /dev/null || fail "report (XDG)"
grep -q "XDG CO" "$work/xdg.html" || fail "the report in XDG_DATA_HOME does not name XDG CO"

# A user who is not root, with nothing of theirs but a home: the books go
# there, and the embedded engine gets a lock folder it may write.
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  chmod 755 "$work"
  chmod -R a+rX "$prefix"
  mkdir -p "$work/user-home"
  chown 65534:65534 "$work/user-home"
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_DATA_HOME HOME="$work/user-home" "$@"; }
  as_user "$prefix/bin/purselog-admin" create --company "USER CO" > /dev/null || fail "admin create as a plain user"
  as_user "$prefix/bin/purselog-admin" report account-list --format html --out "$work/user-home/list.html" > /dev/null ||
    fail "admin report as a plain user"
  grep -q "USER CO" "$work/user-home/list.html" || fail "the plain user's report does not name USER CO"
  [ "$(stat -c %U "$work/user-home/.local/share/purselog/purselog.fdb")" != root ] || fail "the user's books belong to root"
fi

echo "installed program: all checks passed"

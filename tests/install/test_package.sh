#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it: its files,
# its dependencies (worked out from the programs plus the embedded engine and
# the report fonts), that apt can resolve them, and lintian without errors.
# usage: test_package.sh BUILD_DIR VERSION
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" > /dev/null || { echo "SKIP: $1 is not installed"; exit 77; }; }
need cpack
need dpkg-deb
need dpkg-shlibdeps
need apt-get
build=$1 version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/purselog-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") > "$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/out/purselog_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

# Fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = purselog ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Description | head -n 1)" = "bookkeeping for a sole trader or a small business" ] ||
  fail "Description: $(field Description)"
depends=$(field Depends)
# Names of the packages depended on, one a line.
names=$(echo "$depends" | tr ',' '\n' | sed 's/([^)]*)//; s/|.*//; s/ //g' | grep -v '^$' | sort -u)
for p in firebird3.0-server-core fonts-liberation qt6-qpa-plugins libfbclient2 libqt6core6 libqt6widgets6 \
         libqt6printsupport6 libzip4 libsodium23 libc6 libstdc++6; do
  echo "$names" | grep -qx "$p" || fail "Depends lacks $p: $depends"
done
# Statements are read by readers of our own: no OFX library comes along.
if echo "$names" | grep -q '^libofx'; then fail "Depends names libofx: $depends"; fi
# Library versions come from the libraries' own shlibs, not by hand.
echo "$depends" | grep -Eq 'libc6 \(>= [0-9]' || fail "no versioned libc6 dependency: $depends"

# Files: the programs (stripped), the menu entry, icons, metainfo, manual pages, documents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | LC_ALL=C sort > "$work/files"
cat > "$work/expected" << 'LIST'
/usr/bin/purselog
/usr/bin/purselog-admin
/usr/share/applications/org.purselog.purselog.desktop
/usr/share/doc/purselog/changelog.gz
/usr/share/doc/purselog/copyright
/usr/share/doc/purselog/manual.md
/usr/share/icons/hicolor/128x128/apps/purselog.png
/usr/share/icons/hicolor/16x16/apps/purselog.png
/usr/share/icons/hicolor/22x22/apps/purselog.png
/usr/share/icons/hicolor/24x24/apps/purselog.png
/usr/share/icons/hicolor/256x256/apps/purselog.png
/usr/share/icons/hicolor/32x32/apps/purselog.png
/usr/share/icons/hicolor/48x48/apps/purselog.png
/usr/share/icons/hicolor/64x64/apps/purselog.png
/usr/share/icons/hicolor/scalable/apps/purselog.svg
/usr/share/man/man1/purselog-admin.1.gz
/usr/share/man/man1/purselog.1.gz
/usr/share/metainfo/org.purselog.purselog.metainfo.xml
LIST
diff "$work/expected" "$work/files" > "$work/files.diff" || fail "package files differ: $(cat "$work/files.diff")"
dpkg-deb -x "$deb" "$work/root"
for prog in purselog purselog-admin; do
  file -b "$work/root/usr/bin/$prog" | grep -q "ELF .*, stripped" || fail "$prog: $(file -b "$work/root/usr/bin/$prog")"
  [ "$(stat -c %a "$work/root/usr/bin/$prog")" = 755 ] || fail "$prog is not mode 755"
done
[ "$("$work/root/usr/bin/purselog" --version)" = "purselog $version" ] || fail "the packaged program's --version"

# apt resolves every dependency (a simulation: nothing is installed).
apt-get install --simulate -q "$deb" > "$work/apt.log" 2>&1 || fail "apt-get install --simulate: $(cat "$work/apt.log")"
grep -Eq "^Inst purselog |purselog is already the newest version" "$work/apt.log" || fail "apt would not install purselog: $(cat "$work/apt.log")"

# lintian: no errors (warnings and notes are shown, not failed).
if command -v lintian > /dev/null; then
  rc=0
  lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || rc=$?
  cat "$work/lintian.log"
  [ $rc -eq 0 ] || fail "lintian (exit $rc)"
else
  echo "lintian is not installed: not checked"
fi
echo "package $deb: all checks passed"

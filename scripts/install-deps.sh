#!/usr/bin/env bash
# Installs the Debian 12 packages Purselog needs to build, run and test,
# when any of them is missing.
set -euo pipefail
pkgs=(qt6-base-dev fonts-liberation libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-server firebird3.0-utils
      libzip-dev libsodium-dev libxlsxwriter-dev python3-openpyxl cmake g++ make pkg-config xvfb xauth x11-utils
      poppler-utils imagemagick zip unzip python3 qt6-qpa-plugins qt6-pdf-dev qt6-image-formats-plugins dpkg-dev file desktop-file-utils appstream lintian xdotool)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# The server package would start a system Firebird; nothing of ours needs it.
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

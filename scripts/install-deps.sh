#!/bin/sh
# Installs the Debian packages the build needs, skipping those already present.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev libpng-dev console-data python3"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null

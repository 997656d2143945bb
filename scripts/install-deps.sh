#!/bin/sh
# Installs the Debian packages the build needs, skipping those already present.
# Says which it installs and lets apt speak; without root or sudo it prints the
# command to run instead and exits 1.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
libsdl2-dev libpng-dev zlib1g-dev libxbyak-dev console-data python3 nasm"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

command="apt-get install -y$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps: missing packages:$missing" >&2
  echo "install-deps: not root and no sudo; as root, run:" >&2
  echo "  $command" >&2
  exit 1
fi
echo "install-deps: installing:$missing"
$SUDO apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive $command

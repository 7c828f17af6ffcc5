#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Sorvain need.
set -euo pipefail
packages=(cmake g++ pkg-config make qt6-base-dev libqcustomplot-dev qt6-svg-dev libqt6opengl6-dev
          libhidapi-dev libjsoncpp-dev libgif-dev libtiff-dev libudev-dev libgsl-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev lld xvfb xauth imagemagick python3-pandas
          python3-tifffile time libij-java default-jre-headless
          ninja-build desktop-file-utils appstream lintian dpkg-dev
          pybind11-dev python3-dev python3-numpy python3-scipy python3-pytest python3-pip python3-setuptools
          python3-wheel python3-venv mypy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

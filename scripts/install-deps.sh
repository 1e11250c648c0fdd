#!/bin/sh
# Installs every Debian 12 package the build, the game, the settings tool and the tests need.
# Idempotent: packages already present are skipped, apt is only asked when something is missing.
set -eu

PACKAGES="
build-essential cmake pkg-config git ccache lld
libsfml-dev libopenal-dev libsndfile1-dev
qtbase5-dev libqt5xml5
libgl1-mesa-dev libglu1-mesa-dev freeglut3-dev mesa-utils
libsdl1.2-dev libsdl-image1.2-dev
libenet-dev libcurl4-openssl-dev libarchive-dev libssl-dev
libfreetype-dev zlib1g-dev
googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
xvfb xauth x11-utils libxtst-dev
iproute2
clang libclang-rt-14-dev
fonts-dejavu-core fonts-liberation2
espeak-ng
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" != "0" ]; then
        echo "install-deps: missing packages:$missing" >&2
        echo "install-deps: run this script as root (or with sudo) to install them" >&2
        exit 1
    fi
    echo "install-deps: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi

#!/bin/sh
# The build tree used as docs/library.md tells a user to, without installing: a
# program from outside the project built through the build tree's CMake
# package (-DVexoApi_DIR=BUILD/api) and through its pkg-config file
# (PKG_CONFIG_PATH=BUILD/api), and run over the build's library; the build
# tree's Python package (PYTHONPATH=BUILD/python) loads the build's library.
#   BuildTreeTest.sh BUILD_DIR PYTHON3
set -eu
build=$1
python3=$2
consumer=$(cd "$(dirname "$0")/consumer" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check_output() {
  output=$("$1")
  printf '%s\n' "$output" | grep -qx 'text: Success' &&
    printf '%s\n' "$output" | grep -qx 'keypads: [0-9]*' ||
    { echo "unexpected output of $1: $output"; exit 1; }
}

cmake -S "$consumer" -B "$work/cmake" -DVexoApi_DIR="$build/api" >/dev/null
cmake --build "$work/cmake" >/dev/null
check_output "$work/cmake/consumer"

PKG_CONFIG_PATH="$build/api"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
c++ -std=c++20 "$consumer/consumer.cpp" -o "$work/pkgconfig-consumer" $(pkg-config --cflags --libs VexoApi) \
    -Wl,-rpath,"$build/api"
check_output "$work/pkgconfig-consumer"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$consumer/c_consumer.c" -o "$work/c-consumer" \
  $(pkg-config --cflags --libs VexoApi) -Wl,-rpath,"$build/api"
"$work/c-consumer" | grep -qx "c interface $(pkg-config --modversion VexoApi): success" ||
  { echo "unexpected output of the C program"; exit 1; }

loaded=$(cd "$work" && env -u LD_LIBRARY_PATH -u VEXO_LIBRARY PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1 \
  "$python3" -c 'import vexo; print(vexo.library_path())')
[ "$loaded" = "$build/api/libVexoApi.so.2" ] ||
  { echo "the build tree's Python package loaded $loaded, not $build/api/libVexoApi.so.2"; exit 1; }
echo "build tree used through its CMake package, its pkg-config file and its Python package"

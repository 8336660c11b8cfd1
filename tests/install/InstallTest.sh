#!/bin/sh
# Installs the build tree into a temporary prefix, then builds and runs a
# program from outside the project against it, once through the CMake
# package and once through pkg-config, as docs/library.md tells a user to, and
# a C program through pkg-config; the installed Python package finds the
# installed library.
#   InstallTest.sh BUILD_DIR CONFIGURED_PREFIX PYTHON_PACKAGE_DIR PYTHON3
set -eu
build=$1
configured_prefix=$2
python_dir=$3
python3=$4
consumer=$(cd "$(dirname "$0")/consumer" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(ls -d "$prefix"/lib*/pkgconfig | head -n 1 | xargs dirname)

for file in include/VexoApi.h include/vexo.h include/vexo_version.h "$python_dir/vexo/__init__.py" \
            bin/ZintalDownloaderUtility lib/udev/rules.d/70-vexo-keypad.rules \
            share/man/man1/ZintalDownloaderUtility.1.gz bin/vexo-settings share/man/man1/vexo-settings.1.gz \
            share/man/man3/vexo.3.gz; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
ls "$libdir"/libVexoApi.so.2 >/dev/null
"$prefix/bin/vexo-settings" --help | grep -q '^Usage: vexo-settings' ||
  { echo "the installed vexo-settings does not run"; exit 1; }

if grep -rl "$build" "$libdir/cmake" "$libdir/pkgconfig"; then
  echo "the installed package names the build tree"
  exit 1
fi
# hidapi's header is found on the user's system, not where the build found it.
if grep -rl "include/hidapi" "$libdir/cmake" "$libdir/pkgconfig"; then
  echo "the installed package names hidapi's include folder instead of declaring hidapi"
  exit 1
fi
rule="$configured_prefix/lib/udev/rules.d/70-vexo-keypad.rules"
for page in ZintalDownloaderUtility vexo-settings; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -qxF ".I $rule" ||
    { echo "the man page of $page does not name the installed rule $rule"; exit 1; }
done

# The library prints its own progress lines around the program's. The one
# hidapi in the program is the library's.
check_output() {
  if readelf -d "$1" | grep NEEDED | grep -q hidapi; then
    echo "$1 links a second hidapi"
    exit 1
  fi
  output=$("$1")
  printf '%s\n' "$output" | grep -qx 'text: Success' &&
    printf '%s\n' "$output" | grep -qx 'keypads: [0-9]*' ||
    { echo "unexpected output of $1: $output"; exit 1; }
}

cmake -S "$consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/cmake" >/dev/null
check_output "$work/cmake/consumer"

PKG_CONFIG_PATH="$libdir/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
c++ -std=c++20 "$consumer/consumer.cpp" -o "$work/pkgconfig-consumer" $(pkg-config --cflags --libs VexoApi) \
    -Wl,-rpath,"$libdir"
check_output "$work/pkgconfig-consumer"

cc -std=c99 -Wall -Wextra -pedantic -Werror "$consumer/c_consumer.c" -o "$work/c-consumer" \
  $(pkg-config --cflags --libs VexoApi) -Wl,-rpath,"$libdir"
output=$("$work/c-consumer")
[ "$output" = "c interface $(sed -n 's/^Version: //p' "$libdir/pkgconfig/VexoApi.pc"): success" ] ||
  { echo "unexpected output of the C program: $output"; exit 1; }

# Not from the build tree, nor from the system's loader; the installed
# metadata's version is the library's.
loaded=$(cd "$work" && PYTHONPATH="$prefix/$python_dir" PYTHONDONTWRITEBYTECODE=1 "$python3" -c \
  'import importlib.metadata as m, vexo; print(vexo.library_version(), m.version("vexo"), vexo.library_path())')
version=$(sed -n 's/^Version: //p' "$libdir/pkgconfig/VexoApi.pc")
case $loaded in
  "$version $version $libdir/libVexoApi.so.2") ;;
  *) echo "the installed Python package loaded: $loaded (not $libdir/libVexoApi.so.2)"; exit 1 ;;
esac
echo "installed tree used through the CMake package and pkg-config"

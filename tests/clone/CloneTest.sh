#!/bin/sh
# Copies the source tree, without its build folders, into a folder that only
# its owner may enter (a clone in root's home on a fresh machine lies so),
# builds the process tests there and runs those that run a program as another
# user, who cannot enter that folder.
#   CloneTest.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -eu
source=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root, to run the programs as another user"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
closed="$work/home"
mkdir -m 0700 "$closed"
mkdir "$closed/tree"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$closed/tree" -xf -
build="$closed/tree/build"
# No optimisation: the build is there to be run once.
cmake -S "$closed/tree" -B "$build" -DCMAKE_BUILD_TYPE= -DVEXO_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target downloader_process_tests settings_process_tests \
  >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log"; exit 1; }

run_one() {
  binary=$1
  name=$2
  output=$("$build/tests/$binary" --gtest_filter="$name" 2>&1) || { echo "$output"; exit 1; }
  printf '%s\n' "$output" | grep -q '^\[  PASSED  \] 1 test\.$' && ! printf '%s\n' "$output" | grep -q SKIPPED ||
    { echo "$output"; echo "$name did not run and pass"; exit 1; }
}
run_one downloader/downloader_process_tests Update.AKeypadThatMayNotBeOpenedIsNamedWithTheFix
run_one settings/settings_process_tests Each/UnusableKeypads.AreNamedAndChangeNothing/NotPermitted
echo "the tests that run programs as another user pass in a folder that user cannot enter"

#!/bin/sh
# vexo-hid-edges over libvexosim.so (preloaded) on the build machine: its
# output must be expected/hid-edges.out, which is what the real kernel stack
# gives (tests/kernel/guest/hid-edges.sh checks that side in the guest).
# usage: hid-edges-simulated.sh BUILD [SANITIZER_RUNTIME]
set -eu
tests=$(cd "$(dirname "$0")" && pwd)
build=$1
runtime=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/sim/vexosim-ctl" create "$dir/keypad.state" >/dev/null
status=0
VEXO_SIM_STATE="$dir/keypad.state" LD_PRELOAD="${runtime:+$runtime:}$build/sim/libvexosim.so" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  "$build/tests/kernel/vexo-hid-edges" "$build/sim/vexosim-ctl" "$dir/keypad.state" >"$dir/out" || status=$?
diff -u "$tests/expected/hid-edges.out" "$dir/out"
[ "$status" -eq 0 ] || { echo "vexo-hid-edges ended with exit code $status" >&2; exit 1; }

#!/bin/sh
# The library's hidapi is its own: libVexoApi.so leaves the dynamic linker
# no reference to a hid_* function to bind (its calls bind inside it), and
# a program linked with the system's hidapi ahead of it (vexo_two_hidapis)
# passes its checks while the dynamic linker shows its own hid_* calls bound
# to the system's hidapi and none of the library's bound anywhere.
#   OwnHidapiBindings.sh LIBRARY PROGRAM
set -eu
LC_ALL=C
export LC_ALL
library=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

if readelf -rW "$library" | grep -E '[[:space:]]hid_[a-z_]+' >"$work/relocations"; then
  echo "$library leaves hid_* to the dynamic linker:"
  sed 's/^/  /' "$work/relocations"
  failed=1
fi

status=0
LD_DEBUG=bindings "$program" >"$work/out" 2>"$work/bindings" || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || { echo "$program ended with exit code $status"; failed=1; }
# One binding reads "binding file FROM [N] to TO [N]: normal symbol \`NAME'";
# the threads' records may share a line, each one whole.
if grep -E "binding file [^ ]*libVexoApi[^ ]* \[[0-9]+\] to [^ ]+ \[[0-9]+\]: normal symbol \`hid_" "$work/bindings" >"$work/library"; then
  echo "the library's hid_* calls went through the dynamic linker:"
  sed 's/^/  /' "$work/library" | head -5
  failed=1
fi
grep -qE "binding file $program \[[0-9]+\] to [^ ]*libhidapi-hidraw[^ ]* \[[0-9]+\]: normal symbol \`hid_enumerate'" "$work/bindings" || {
  echo "the program's hid_enumerate was not bound to the system's hidapi"
  failed=1
}
exit "$failed"

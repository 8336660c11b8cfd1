#!/bin/sh
# The library's ABI against the one kept in the tree, with Debian's
# abi-dumper (the types of the public headers, from the library's debug
# information) and abi-compliance-checker.
#   AbiCheck.sh dump LIBRARY VERSION DUMP HEADER...
#       writes LIBRARY's ABI, as the headers declare it, into DUMP
#   AbiCheck.sh compare KEPT_DUMP LIBRARY VERSION HEADER...
#       fails, naming each problem, when LIBRARY breaks the ABI of KEPT_DUMP
#       (binary or source compatibility below 100%)
#   AbiCheck.sh self-test CC VEXO_H VEXO_VERSION_H PROBE_C
#       the check itself: a library built over a copy of vexo.h whose
#       led_level is widened fails against one built over vexo.h
set -eu
LC_ALL=C
export LC_ALL
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# dump LIBRARY VERSION DUMP HEADER...
dump() {
  library=$1 version=$2 output=$3
  shift 3
  printf '%s\n' "$@" >"$work/headers"
  (cd "$work" && abi-dumper "$library" -o "$output" -lver "$version" -public-headers "$work/headers" \
     >"$work/dumper.log" 2>&1) || { cat "$work/dumper.log"; exit 1; }
}

# compare OLD_DUMP NEW_DUMP: each kind's verdict and, on a break, what changed
compare() {
  status=0
  (cd "$work" && abi-compliance-checker -l VexoApi -old "$1" -new "$2" -report-format xml -stdout \
     >"$work/report.xml" 2>"$work/checker.log") || status=$?
  [ -s "$work/report.xml" ] || { cat "$work/checker.log"; return 1; }
  sed -n 's/^<report kind="\([a-z]*\)".*/\1 compatibility:/p; s/^ *<verdict>\(.*\)<\/verdict>/  \1/p' \
    "$work/report.xml" | paste -d ' ' - -
  if [ "$status" -ne 0 ]; then
    echo "what changed:"
    grep -E '<(type|symbol) name=|<problem id=|<change ' "$work/report.xml" | sed 's/^[[:space:]]*/  /' | head -n 80
  fi
  return "$status"
}

case $1 in
dump)
  shift
  dump "$@"
  ;;
compare)
  kept=$2 library=$3 version=$4
  shift 4
  dump "$library" "$version" "$work/built.dump" "$@"
  compare "$kept" "$work/built.dump"
  ;;
self-test)
  cc=$2 vexo_h=$3 vexo_version_h=$4 probe=$5
  for variant in kept widened; do
    mkdir -p "$work/$variant"
    cp "$vexo_h" "$vexo_version_h" "$work/$variant/"
  done
  sed -i 's/^    uint8_t led_level;/    uint16_t led_level;/' "$work/widened/vexo.h"
  ! cmp -s "$work/kept/vexo.h" "$work/widened/vexo.h" || { echo "no led_level field to widen in $vexo_h"; exit 1; }
  for variant in kept widened; do
    "$cc" -std=c99 -g -Og -fPIC -shared -I "$work/$variant" "$probe" -o "$work/$variant/libprobe.so"
    dump "$work/$variant/libprobe.so" 1 "$work/$variant.dump" "$work/$variant/vexo.h" "$work/$variant/vexo_version.h"
  done
  compare "$work/kept.dump" "$work/kept.dump" >/dev/null || { echo "the check fails on an unchanged ABI"; exit 1; }
  if compare "$work/kept.dump" "$work/widened.dump" >"$work/out"; then
    cat "$work/out"
    echo "the check missed the widened led_level"
    exit 1
  fi
  grep -q 'target="led_level"' "$work/report.xml" || { cat "$work/out"; echo "the report does not name led_level"; exit 1; }
  echo "the check reports the widened led_level:"
  cat "$work/out"
  ;;
*)
  echo "usage: AbiCheck.sh dump|compare|self-test ..." >&2
  exit 2
  ;;
esac

#!/bin/sh
# The C interface's exported names against the functions vexo.h declares:
# nothing missing, nothing extra.
#   ExportsTest.sh linux HEADER LIBRARY
#       libVexoApi.so: each vexo_* name also carries a VEXO_ symbol version.
#   ExportsTest.sh windows HEADER DLL DEF MSVC_LIB OBJDUMP LLVM_NM
#       VexoApi.dll: its C exports (every export but the class's mangled
#       names) are the .def's, and the MSVC import library holds exactly the
#       .def's names (each as NAME and __imp_NAME).
set -eu
LC_ALL=C
export LC_ALL
platform=$1
header=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Compares two sorted lists of names, saying what one has and the other lacks.
same() {
  sort -u "$2" >"$work/a"
  sort -u "$4" >"$work/b"
  if ! cmp -s "$work/a" "$work/b"; then
    echo "$1 and $3 differ:"
    comm -23 "$work/a" "$work/b" | sed "s|^|  only in $1: |"
    comm -13 "$work/a" "$work/b" | sed "s|^|  only in $3: |"
    failed=1
  fi
}

sed -n 's/^VEXO_API [^(]*[ *]\(vexo_[a-z0-9_]*\)(.*/\1/p' "$header" >"$work/declared"
[ -s "$work/declared" ] || { echo "no function declarations found in $header"; exit 1; }

case $platform in
linux)
  library=$3
  nm -D --defined-only "$library" | awk '$3 ~ /^vexo_/ { print $3 }' >"$work/versioned"
  sed 's/@.*//' "$work/versioned" >"$work/exported"
  same "$header" "$work/declared" "$library" "$work/exported"
  if grep -v '@@VEXO_[0-9][0-9.]*$' "$work/versioned" >"$work/unversioned"; then
    echo "exported without a VEXO_ symbol version:"
    sed 's/^/  /' "$work/unversioned"
    failed=1
  fi
  ;;
windows)
  dll=$3 def=$4 lib=$5 objdump=$6 llvm_nm=$7
  # The export table's lines: "[index] name" (binutils 2.40), or
  # "[index] +base[ordinal]  hint name" (2.44).
  "$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] \(+base\[[[:space:]]*[0-9]*\][[:space:]]*[0-9a-fA-F]* \)\{0,1\}\(.*\)$/\2/p' \
      >"$work/exports"
  grep '^vexo_' "$work/exports" >"$work/exported" || true
  same "$header" "$work/declared" "$dll" "$work/exported"
  grep -v '^_Z' "$work/exports" >"$work/c_exports" || true
  sed -n 's/^[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*$/\1/p' "$def" >"$work/defined"
  same "$def" "$work/defined" "$dll (C exports)" "$work/c_exports"
  "$llvm_nm" "$lib" | awk '$2 == "T" || $2 == "D" || $2 == "R" { print $3 }' >"$work/symbols"
  sed -n 's/^__imp_//p' "$work/symbols" >"$work/imported"
  grep -v '^__imp_' "$work/symbols" >"$work/thunks" || true
  same "$def" "$work/defined" "$lib (__imp_ names)" "$work/imported"
  same "$def" "$work/defined" "$lib (call thunks)" "$work/thunks"
  ;;
*)
  echo "usage: ExportsTest.sh linux|windows HEADER ..." >&2
  exit 2
  ;;
esac
[ "$failed" -eq 0 ] && echo "the exported C names are those of $header"
exit "$failed"

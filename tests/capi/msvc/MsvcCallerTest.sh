#!/bin/sh
# A C program built for the MSVC ABI links against VexoApi.lib and runs under
# Wine beside VexoApi.dll, over the virtual keypad (the tests' vexo-hidapi.dll).
# Debian has no MSVC C runtime, so the program has none: it is linked with
# lld-link without default libraries, its entry point calls only kernel32
# (through an import library made here from kernel32.def) and vexo.h.
#   MsvcCallerTest.sh BIN_DIR MSVC_LIB INCLUDE_DIR GENERATED_INCLUDE_DIR VERSION CLANG LLD_LINK LLVM_DLLTOOL
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$1 lib=$2 include=$3 generated_include=$4 version=$5 clang=$6 lld_link=$7 dlltool=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$clang" --target=x86_64-pc-windows-msvc -std=c99 -Wall -Wextra -pedantic -Werror -O2 -ffreestanding \
  -fno-stack-protector -I "$include" -I "$generated_include" -c "$here/MsvcCaller.c" -o "$work/MsvcCaller.obj"
"$dlltool" -m i386:x86-64 -d "$here/kernel32.def" -l "$work/kernel32.lib"
"$lld_link" /nologo /nodefaultlib /subsystem:console /entry:caller_start /out:"$work/MsvcCaller.exe" \
  "$work/MsvcCaller.obj" "$lib" "$work/kernel32.lib"

# The keypad of the kernel tests' version-only run.
state=$(winepath -w "$work/keypad.state")
ctl() { wine "$bin/vexosim-ctl.exe" "$@" >/dev/null; }
ctl create "$state" --version 3.4.1
ctl settings "$state" led_level=0x1f led_state_jack_in=3 led_state_jack_out=0xa dim_state_jack_in=1 \
  dim_state_jack_out=0xc jack_status=7 keypad_table=2 \
  code_table=3a,0f,00,ff,10,21,32,43,54,65,76,87,98,a9,ba,cb,dc,ed,fe,01 serial_number=SN-4711
ctl store "$state"

status=0
VEXO_SIM_STATE=$state WINEPATH=$(winepath -w "$bin") wine "$work/MsvcCaller.exe" >"$work/out" || status=$?
tr -d '\r' <"$work/out" >"$work/out.lines"
sed "s/@VERSION@/$version/" "$here/expected.out" >"$work/expected"
diff -u "$work/expected" "$work/out.lines" || { echo "the MSVC-ABI caller's output differs"; exit 1; }
[ "$status" -eq 0 ] || { echo "the MSVC-ABI caller exited with $status"; exit 1; }
echo "the MSVC-ABI caller linked against $(basename "$lib") and ran"

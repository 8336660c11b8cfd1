# Two VexoApi objects and a device of the caller's own on the keypad served
# as a USB gadget, under Wine over hidapi's real Windows backend (the
# package's vexo-hidapi.dll, with the test-only cfgmgr32.dll): after the first
# object's end, the second reads the settings and the caller's device gives
# its product text (tests/windows/TwoObjects.cpp).
#   sh tests/kernel/wine/two-objects-over-wine.sh BUILD PACKAGE PREFIX
# Arguments as for update-refused-over-wine.sh; the package's bin folder holds
# vexo-two-objects.exe.
. "$(dirname "$0")/../guest/lib.sh"
. "$(dirname "$0")/wine-lib.sh"
start_wine "$2" "$3"

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
status=0
/usr/lib/wine/wine64 /tmp/package/bin/vexo-two-objects.exe >two-objects.out 2>two-objects.err || status=$?
[ "$status" -eq 0 ] || fail "vexo-two-objects ended with exit code $status: $(cat two-objects.err)"
grep -q "^two-objects: read 3: serial number SN-4711" two-objects.err ||
  fail "the second object did not read the settings three times: $(cat two-objects.err)"
wineserver -k >/dev/null 2>&1
finish

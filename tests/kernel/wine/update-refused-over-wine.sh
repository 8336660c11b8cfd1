# The shipped Windows downloader under Wine against the keypad served as a USB
# gadget, where the keypad's USB port cannot be read: Wine's devices carry no
# location paths (its own cfgmgr32 gives none, nor does the test-only
# cfgmgr32.dll, which starts hidapi's real Windows backend under Wine 8.0 and
# gives the instance id only). The list shows the keypad with "-" for its
# port, and a run without a choice of keypad, which could not keep to it
# through its re-enumerations, refuses after its banner and touches nothing:
# the keypad stays in its application with firmware 1.0 and its settings, and
# no backup is written.
#   sh tests/kernel/wine/update-refused-over-wine.sh BUILD PACKAGE PREFIX
# BUILD: the Linux build tree (vexosim-ctl, vexosim-gadget, sample firmware);
# PACKAGE: the unpacked Windows zip with the shim in its bin folder; PREFIX:
# a Wine prefix made on the host (made in the guest it takes minutes).
. "$(dirname "$0")/../guest/lib.sh"
. "$(dirname "$0")/wine-lib.sh"
start_wine "$2" "$3"
# wine64 itself: the wine wrapper asks for wine32 on standard error.
program=/usr/lib/wine/wine64
downloader=/tmp/package/bin/ZintalDownloaderUtility.exe

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
"$ctl" show "$state" >before.txt || fail "vexosim-ctl show failed"

run_program list "$downloader" --list
[ "$(cat list.out)" = "$(printf -- '-\tapplication\tSN-4711\t1.0')" ] ||
  fail "list: expected the keypad with \"-\" for its port, got: $(cat list.out)"
expect_exit_code list 1

cp "$new_firmware" firmware-2.0.txt
run_program update "$downloader" -p ZINTAL -f firmware-2.0.txt
expect_output update update-refused-over-wine.out
expect_no_causes update
expect_exit_code update 0
"$ctl" show "$state" >after.txt || fail "vexosim-ctl show failed"
diff -u before.txt after.txt >keypad.diff || fail "the refused run changed the keypad: $(cat keypad.diff)"
expect_shown mode=application product_id=0x09bf firmware_version=1.0
expect_known_settings_stored
expect_verified "$old_firmware"
for backups in /tmp/wine-prefix/drive_c/users/*/AppData/Local/Vexo; do
  [ ! -e "$backups" ] || fail "the refused run wrote into $backups: $(ls -A "$backups")"
done
wineserver -k >/dev/null 2>&1
finish

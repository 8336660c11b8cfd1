# An update of a keypad already in its loader: blank main flash, the ROM
# bootstrap loader runs; the new firmware starts with its factory settings.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --mode rom-loader || fail "cannot create the keypad"
start_gadget
wait_for_hidraw 0200
run_program update -p ZINTAL -f "$new_firmware" -e 0
expect_output update update-from-loader.out
expect_exit_code update 1
expect_shown mode=application product_id=0x09bf firmware_version=2.0 stored.led_level=3 stored.serial_number=
expect_verified "$new_firmware" --image-only
finish

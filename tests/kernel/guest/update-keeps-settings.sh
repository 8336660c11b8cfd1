# The typical update: a keypad running firmware 1.0 with its settings made
# is updated to 2.0; the settings are restored and stored again.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
run_program update -p ZINTAL -f "$new_firmware"
expect_output update update-keeps-settings.out
expect_exit_code update 1
expect_shown mode=application product_id=0x09bf firmware_version=2.0
expect_known_settings_stored
expect_verified "$new_firmware"
finish

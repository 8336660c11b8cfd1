# The keypad is pulled off the bus in the middle of the firmware write and
# stays away: the run fails. Plugged in again it comes up in its ROM loader,
# and a second run finishes the update, with the settings of the backup that
# the first run made before it changed the keypad.
. "$(dirname "$0")/lib.sh"

start_keypad_that_leaves_during_the_write
run_program first -p ZINTAL -f "$new_firmware" -e 0
expect_output first unplug-during-write.first.out
expect_exit_code first 0
expect_shown product_id=0x0000 mode=ram-loader

"$ctl" plug "$state" || fail "vexosim-ctl plug failed"
wait_for_hidraw 0200
run_program second -p ZINTAL -f "$new_firmware" -e 0
expect_output second unplug-during-write.second.out
expect_exit_code second 1
expect_shown mode=application product_id=0x09bf firmware_version=2.0
expect_known_settings_stored
expect_verified "$new_firmware"
finish

# A keypad without the virtual keypad's marker stands for a real keypad: the
# build with the stand-in RAM loader (the kernel tests' build) refuses to
# update it and leaves it exactly as it was.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
store_known_settings
"$ctl" marker "$state" off || fail "cannot hide the keypad's marker"
start_gadget
wait_for_hidraw 09BF
run_program update -p ZINTAL -f "$new_firmware" -e 0
expect_output update stand-in-refuses.out
expect_exit_code update 0
expect_shown mode=application product_id=0x09bf firmware_version=1.0 marker=off
expect_known_settings_stored
expect_verified "$old_firmware"
finish

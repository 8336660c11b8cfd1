# The version-only run: settings and version of a keypad in application mode.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --version 3.4.1 || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
run_program version -p ZINTAL -v
expect_output version version-only.out
expect_exit_code version 1
expect_shown mode=application product_id=0x09bf firmware_version=3.4.1
finish

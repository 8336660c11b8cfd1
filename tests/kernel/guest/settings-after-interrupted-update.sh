# vexo-settings over the real USB stack, and the settings that survive an
# interrupted update: show --json gives the document alone; the keypad is
# pulled off the bus during the firmware write; plugged in again it runs its
# ROM loader and a second run installs the firmware and writes back the
# settings of the first run's backup, which its mark names; vexo-settings
# import of that backup writes the same settings again.
. "$(dirname "$0")/lib.sh"

start_keypad_that_leaves_during_the_write
run_settings show show --json
expect_exit_code show 0
expect_output show settings-show.json
[ ! -s show.err ] || fail "show: errors: $(cat show.err)"

run_program first -p ZINTAL -f "$new_firmware" -e 0
expect_exit_code first 0
expect_shown product_id=0x0000 mode=ram-loader

"$ctl" plug "$state" || fail "vexosim-ctl plug failed"
wait_for_hidraw 0200
run_program second -p ZINTAL -f "$new_firmware" -e 0
expect_exit_code second 1
expect_shown mode=application firmware_version=2.0
expect_known_settings_stored

# The backups of the first run, in the state directory (HOME is the guest's /tmp).
set -- "${XDG_STATE_HOME:-$HOME/.local/state}"/vexo/settings-*-SN-4711@*.json
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one backup of keypad SN-4711: $*"
wait_for_hidraw 09BF
run_settings import import "$1"
expect_exit_code import 0
[ ! -s import.err ] || fail "import: errors: $(cat import.err)"
expect_known_settings_stored
expect_shown mode=application product_id=0x09bf firmware_version=2.0
finish

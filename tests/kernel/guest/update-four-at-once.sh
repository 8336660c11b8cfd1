# Four keypads, four gadgets on four USB device controllers, updated at once
# with --all: one process per keypad, each keypad's transcript in its own log
# file. Keypad 3 is pulled off the bus in the middle of its firmware write
# and fails alone; the other three end with the new firmware and their own
# settings. Keypads 1 and 3 have the same settings, serial number included:
# the runs keep to their keypads by port.
. "$(dirname "$0")/lib.sh"

use_controllers 4
for n in 1 2 3 4; do
  state=$(keypad_state "$n")
  "$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create keypad $n"
  if [ "$n" -eq 1 ] || [ "$n" -eq 3 ]; then
    store_known_settings
  else
    "$ctl" settings "$state" led_level="$n" keypad_table=1 serial_number="SN-100$n" && "$ctl" store "$state" ||
      fail "cannot set up the settings of keypad $n"
  fi
done
"$ctl" fault "$(keypad_state 3)" unplug-on-command --code 0x1B --times 1 --skip 800 --scope loader ||
  fail "cannot add the fault"
for n in 1 2 3 4; do start_keypad_gadget "$n"; done
wait_for_hidraw_nodes 4 09BF

run_program all -p ZINTAL -f "$new_firmware" -e 0 --all
expect_exit_code all 0
# One line per keypad in the order in which they end, then the summary.
visible all.out | sort >all.sorted
sort "$tests/expected/update-four-at-once.out" | diff -u - all.sorted >all.diff ||
  fail "all: its lines differ from expected/update-four-at-once.out: $(cat all.diff)"
[ "$(visible all.out | tail -n 1)" = "3 of 4 keypads succeeded, 1 failed\\r" ] ||
  fail "all: the summary is not the last line: $(visible all.out)"

# Each keypad's transcript is that of its run alone. find_log N: the log
# file of keypad N in the variable log.
find_log() {
  port=$1-1
  set -- ZintalDownloaderUtility-"$port"-*.log
  log=$1
  if [ $# -ne 1 ] || [ ! -f "$log" ]; then
    fail "not one log file of the keypad on port $port: $*"
    log=/dev/null
  fi
}
# Its standard error's lines are the causes, "ZintalDownloaderUtility: ...".
find_log 1
grep -v '^ZintalDownloaderUtility: ' "$log" >keypad1.out
expect_output keypad1 update-keeps-settings.out
[ -z "$(grep '^ZintalDownloaderUtility: ' "$log")" ] ||
  fail "keypad1: a keypad whose update succeeded has causes: $(grep '^ZintalDownloaderUtility: ' "$log")"
# Keypad 3's as a lone run's up to the failed write, and its last line;
# between them the library's retries on the keypad that is gone interleave
# with its other lines as the guest's timing has them.
find_log 3
grep -v '^ZintalDownloaderUtility: ' "$log" >keypad3.out
visible keypad3.out >keypad3.visible
cut=$(grep -n '^Memory verification error' "$tests/expected/unplug-during-write.first.out" | cut -d: -f1)
head -n "$cut" "$tests/expected/unplug-during-write.first.out" >keypad3.head.expected
head -n "$cut" keypad3.visible | diff -u keypad3.head.expected - >keypad3.diff ||
  fail "keypad3: its log differs from expected/unplug-during-write.first.out: $(cat keypad3.diff)"
[ "$(tail -n 1 keypad3.visible)" = "ERROR: Unable to load firmware.....\\r" ] ||
  fail "keypad3: its log does not end with the failed load: $(tail -n 3 keypad3.visible)"

state=$(keypad_state 1)
expect_shown mode=application firmware_version=2.0
expect_known_settings_stored
expect_verified "$new_firmware"
for n in 2 4; do
  state=$(keypad_state "$n")
  expect_shown mode=application firmware_version=2.0 "stored.led_level=$n" stored.keypad_table=1 \
    "stored.serial_number=SN-100$n"
  expect_verified "$new_firmware"
done
state=$(keypad_state 3)
expect_shown product_id=0x0000 mode=ram-loader
finish

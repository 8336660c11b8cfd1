# The station over the real USB stack with udev's real hidraw events: three
# keypads, each a gadget on a USB device controller of its own, plugged in
# while ZintalDownloaderUtility --station waits: keypad 1 first, then
# keypads 2 and 3 at once (one in its loader). Each is updated once, each in
# a run and a log of its own; Ctrl-C (SIGINT) ends the station with the
# summary.
. "$(dirname "$0")/lib.sh"

use_controllers 3
for n in 1 2; do
  state=$(keypad_state "$n")
  "$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create keypad $n"
  "$ctl" settings "$state" serial_number="SN-100$n" && "$ctl" store "$state" ||
    fail "cannot set up the settings of keypad $n"
done
"$ctl" create "$(keypad_state 3)" --mode rom-loader || fail "cannot create keypad 3"

timeout -k 10 600 "$program" -p ZINTAL -f "$new_firmware" -e 0 --station >station.out 2>station.stderr &
station=$!

# Waits (at most 300 s) until the station has printed COUNT lines of ended
# runs.
wait_for_ended_runs() {
  tries=0
  while [ "$tries" -lt 3000 ]; do
    [ "$(grep -c '^Keypad at ' station.out)" -ge "$1" ] && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  fail "the station did not end $1 run(s) within 300 s: $(visible station.out)"
  return 1
}

start_keypad_gadget 1
wait_for_ended_runs 1
start_keypad_gadget 2
start_keypad_gadget 3
wait_for_ended_runs 3
kill -INT "$station"
exit_code=0
wait "$station" || exit_code=$?
expect_exit_code station 1
grep -v '^ZintalDownloaderUtility: ' station.stderr >station.err
[ ! -s station.err ] || fail "station: it wrote to standard error: $(cat station.err)"

visible station.out >station.visible
[ "$(head -n 3 station.visible)" = 'Zintal Downloader Console Utility Version V1.0\r
\r
Keypad at 1-1, serial number "SN-1001": succeeded, log ZintalDownloaderUtility-1-1-TIME.log\r' ] ||
  fail "station: the banner and keypad 1's line do not come first: $(cat station.visible)"
for line in 'Keypad at 2-1, serial number "SN-1002": succeeded, log ZintalDownloaderUtility-2-1-TIME.log\r' \
  'Keypad at 3-1, serial number unknown: succeeded, log ZintalDownloaderUtility-3-1-TIME.log\r'; do
  grep -qxF -- "$line" station.visible || fail "station: no line $line: $(cat station.visible)"
done
[ "$(tail -n 1 station.visible)" = '3 of 3 keypads succeeded, 0 failed\r' ] ||
  fail "station: the summary is not the last line: $(cat station.visible)"
[ "$(wc -l <station.visible)" -eq 6 ] || fail "station: more lines than the three runs': $(cat station.visible)"
for n in 1 2 3; do
  set -- ZintalDownloaderUtility-"$n"-1-*.log
  [ $# -eq 1 ] && [ -f "$1" ] || fail "not one log of keypad $n: $*"
  state=$(keypad_state "$n")
  expect_shown mode=application firmware_version=2.0
  if [ "$n" -eq 3 ]; then expect_verified "$new_firmware" --image-only; else expect_verified "$new_firmware"; fi
done
finish

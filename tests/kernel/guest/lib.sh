# Helpers of the kernel tests, sourced by each test script. A test runs as
# root inside the guest of scripts/kernel-guest, in its work folder:
#   sh tests/kernel/guest/NAME.sh BUILD
# BUILD is the build tree (ZintalDownloaderUtility, libVexoApi.so,
# vexosim-ctl, vexosim-gadget and the sample firmware). The shipped programs
# run unmodified and with nothing preloaded: they meet the virtual keypad
# through the kernel's USB host stack, hidraw and the hidapi in libVexoApi.so,
# while vexosim-gadget serves it through the dummy USB device controller.
#
# A check that fails prints what it expected and what it got and makes the
# test fail; the test goes on, so that one run shows every difference.

set -u
tests=$(cd "$(dirname "$0")/.." && pwd)
build=$1
ctl="$build/sim/vexosim-ctl"
gadget_program="$build/sim/vexosim-gadget"
program="$build/downloader/ZintalDownloaderUtility"
settings_program="$build/settings/vexo-settings"
old_firmware="$build/sim/sim_firmware_v1.txt"
new_firmware="$build/sim/sim_firmware_v2.txt"
state=/tmp/keypad.state  # the guest's own /tmp
failures=0
gadget_pid=""

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the test: stops the gadgets (which must leave nothing in configfs)
# and exits 0 when every check passed.
finish() {
  stop_gadget
  stop_keypad_gadgets
  if [ "$failures" -eq 0 ]; then
    echo "PASS"
    exit 0
  fi
  echo "$failures check(s) failed"
  exit 1
}

# The keypad of the update tests: its settings (distinct values, hex letters
# among them, the two dim states apart) stored in flash.
store_known_settings() {
  "$ctl" settings "$state" led_level=0x1f led_state_jack_in=3 led_state_jack_out=0xa dim_state_jack_in=1 \
    dim_state_jack_out=0xc jack_status=7 keypad_table=2 \
    code_table=3a,0f,00,ff,10,21,32,43,54,65,76,87,98,a9,ba,cb,dc,ed,fe,01 serial_number=SN-4711 &&
    "$ctl" store "$state" || fail "cannot set up the keypad's settings"
}

start_gadget() {
  "$gadget_program" "$state" 2>>gadget.log &
  gadget_pid=$!
}

stop_gadget() {
  [ -n "$gadget_pid" ] || return 0
  kill -TERM "$gadget_pid" 2>/dev/null
  status=0
  wait "$gadget_pid" || status=$?
  gadget_pid=""
  [ "$status" -eq 0 ] || fail "vexosim-gadget ended with exit code $status: $(cat gadget.log)"
  [ ! -e /sys/kernel/config/usb_gadget/vexosim-keypad ] || fail "vexosim-gadget left its gadget in configfs"
}

# Several keypads, each served by a gadget of its own on a USB device
# controller of its own: dummy_hcd loaded again with COUNT controllers, so
# that keypad N (1..COUNT, state file /tmp/keypadN.state) sits on
# dummy_udc.(N-1), whose host bus N has it on port N-1.
use_controllers() {
  { modprobe -r dummy_hcd && modprobe dummy_hcd num="$1" && udevadm settle --timeout=30; } ||
    fail "cannot load dummy_hcd with $1 controllers"
}

keypad_state() {
  echo "/tmp/keypad$1.state"
}

keypad_gadget_pids=""

start_keypad_gadget() {
  "$gadget_program" "$(keypad_state "$1")" --udc "dummy_udc.$(($1 - 1))" --name "vexosim-keypad-$1" \
    2>>"gadget$1.log" &
  keypad_gadget_pids="$keypad_gadget_pids $1:$!"
}

stop_keypad_gadgets() {
  for entry in $keypad_gadget_pids; do
    n=${entry%%:*}
    pid=${entry#*:}
    kill -TERM "$pid" 2>/dev/null
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "vexosim-gadget of keypad $n ended with exit code $status: $(cat "gadget$n.log")"
    [ ! -e "/sys/kernel/config/usb_gadget/vexosim-keypad-$n" ] || fail "the gadget of keypad $n stayed in configfs"
  done
  keypad_gadget_pids=""
}

# Waits (at most 60 s) until hidraw has COUNT nodes of the keypad under
# product id PID (4 hex digits, upper case); shell built-ins only, since
# program starts are slow in the guest.
wait_for_hidraw_nodes() {
  want="HID_ID=0003:00002047:0000$2"
  tries=0
  while [ "$tries" -lt 1200 ]; do
    found=0
    for uevent in /sys/class/hidraw/*/device/uevent; do
      [ -e "$uevent" ] || continue
      while read -r line; do
        [ "$line" = "$want" ] && found=$((found + 1))
      done <"$uevent"
    done
    [ "$found" -ge "$1" ] && return 0
    sleep 0.05
    tries=$((tries + 1))
  done
  fail "fewer than $1 hidraw node(s) of 2047:$2 within 60 s"
  return 1
}

# Waits (at most 60 s) until hidraw has a node of the keypad under product
# id PID (4 hex digits, upper case).
wait_for_hidraw() {
  wait_for_hidraw_nodes 1 "$1"
}

# Leaves the hidraw node of 2047:PID (4 hex digits, upper case) to root
# alone, as hidraw's nodes are without a udev rule that grants access.
restrict_hidraw() {
  for uevent in /sys/class/hidraw/*/device/uevent; do
    grep -qxF "HID_ID=0003:00002047:0000$1" "$uevent" 2>/dev/null || continue
    node=/dev/$(basename "$(dirname "$(dirname "$uevent")")")
    chown root:root "$node" && chmod 0600 "$node" || fail "cannot restrict $node"
  done
}

# Runs ZintalDownloaderUtility ARGUMENTS...: standard output into NAME.out,
# its cause lines (why a step failed) into NAME.causes, the rest of standard
# error into NAME.err (which must stay empty), the exit code into the
# variable exit_code. With as_user set (a command prefix such as
# "setpriv ..."), the program runs under it.
run_program() {
  name=$1
  shift
  exit_code=0
  # shellcheck disable=SC2086
  timeout -k 10 300 ${as_user:-} "$program" "$@" >"$name.out" 2>"$name.stderr" || exit_code=$?
  [ "$exit_code" -ne 124 ] || fail "$name: the program did not end within 300 s"
  grep '^ZintalDownloaderUtility: ' "$name.stderr" >"$name.causes"
  grep -v '^ZintalDownloaderUtility: ' "$name.stderr" >"$name.err"
  [ ! -s "$name.err" ] || fail "$name: the program wrote to standard error: $(cat "$name.err")"
}

# Checks that NAME.causes is empty: every step succeeded.
expect_no_causes() {
  [ ! -s "$1.causes" ] || fail "$1: a run that succeeded wrote cause lines: $(cat "$1.causes")"
}

# Runs vexo-settings ARGUMENTS... the same way; NAME.err holds its errors.
run_settings() {
  name=$1
  shift
  exit_code=0
  timeout -k 10 120 "$settings_program" "$@" >"$name.out" 2>"$name.err" || exit_code=$?
  [ "$exit_code" -ne 124 ] || fail "$name: vexo-settings did not end within 120 s"
}

# The program's output as the expected files hold it: carriage returns and
# backslashes made visible (\r, \\), the local time of the loader banner,
# the time in log files' names and the build folder masked.
visible() {
  sed -e 's/\\/\\\\/g' -e 's/\r/\\r/g' \
    -e 's/^The local time is: [0-9][0-9]:[0-9][0-9] on [0-9][0-9]\.[0-9][0-9]\.[0-9]\{4\}$/The local time is: hh:mm on dd.mm.yyyy/' \
    -e 's/-[0-9]\{8\}T[0-9]\{6\}\.[0-9]\{3\}Z\.log/-TIME.log/g' \
    -e "s|$build/|BUILD/|g" "$1"
}

# Leaves out the two lines of each failed open ("vid V pid P " and
# "manufacture none"). While an object of the library has no keypad, its
# worker tries again every 100 ms until the object is disposed, so how many
# attempts fall between the program's own lines depends on the guest's speed.
without_failed_opens() {
  sed -e '/^vid [0-9]* pid [0-9]* \\r$/{N;/\nmanufacture none\\r$/d;}'
}

# Compares NAME.out with tests/kernel/expected/EXPECTED byte for byte (in
# the visible form above), failed opens left out on both sides.
expect_output() {
  visible "$1.out" | without_failed_opens >"$1.visible"
  without_failed_opens <"$tests/expected/$2" >"$1.expected"
  if ! diff -u "$1.expected" "$1.visible" >"$1.diff"; then
    fail "$1: standard output differs from expected/$2:"
    cat "$1.diff"
  fi
}

# Checks that NAME.out holds the line TEXT (in the visible form).
expect_line() {
  visible "$1.out" | grep -qxF -- "$2" || fail "$1: no line \"$2\" in its output:
$(visible "$1.out")"
}

expect_exit_code() {
  [ "$exit_code" -eq "$2" ] || fail "$1: exit code $exit_code, expected $2"
}

# Checks KEY=VALUE lines of vexosim-ctl show.
expect_shown() {
  "$ctl" show "$state" >show.txt || fail "vexosim-ctl show failed"
  for pair in "$@"; do
    grep -qxF -- "$pair" show.txt || fail "the keypad shows $(grep -F "${pair%%=*}=" show.txt | head -n 1), expected $pair"
  done
}

expect_known_settings_stored() {
  expect_shown stored.led_level=31 stored.led_state_jack_in=3 stored.led_state_jack_out=10 \
    stored.dim_state_jack_in=1 stored.dim_state_jack_out=12 stored.keypad_table=2 \
    stored.code_table=3A,0F,00,FF,10,21,32,43,54,65,76,87,98,A9,BA,CB,DC,ED,FE,01 stored.serial_number=SN-4711
}

# Checks the flash against a TI-TXT image (vexosim-ctl verify ARGUMENTS...).
expect_verified() {
  "$ctl" verify "$state" "$@" >verify.txt 2>&1 || fail "vexosim-ctl verify $*: $(cat verify.txt)"
}

# A keypad that runs firmware 1.0 with its settings made, and is pulled off
# the bus (for good) in the middle of a firmware write into it.
start_keypad_that_leaves_during_the_write() {
  "$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
  store_known_settings
  "$ctl" fault "$state" unplug-on-command --code 0x1B --times 1 --skip 800 --scope loader ||
    fail "cannot add the fault"
  start_gadget
  wait_for_hidraw 09BF
}

# The typical update, on a keypad whose loader model runs VARIANT
# (vexosim-ctl create --loader-variant), by the program with the further
# ARGUMENTS given: the keypad runs firmware 1.0 with its settings made and is
# updated to 2.0; the settings are restored and stored again. The output is
# the same on every variant, and with every such argument.
update_keeps_settings() {
  variant=$1
  shift
  "$ctl" create "$state" --firmware "$old_firmware" --loader-variant "$variant" || fail "cannot create the keypad"
  store_known_settings
  start_gadget
  wait_for_hidraw 09BF
  run_program update -p ZINTAL -f "$new_firmware" "$@"
  expect_output update update-keeps-settings.out
  expect_no_causes update
  expect_exit_code update 1
  expect_shown mode=application product_id=0x09bf firmware_version=2.0 "loader_variant=$variant"
  expect_known_settings_stored
  expect_verified "$new_firmware"
  finish
}

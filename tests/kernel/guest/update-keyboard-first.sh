# A keypad with a boot keyboard interface before its own: the host lists two
# hidraw nodes, the keyboard's first. vexo-settings and the typical update
# reach the keypad's vendor-defined interface, with the output of a keypad
# with one interface.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
"$ctl" interfaces "$state" keyboard-first || fail "cannot give the keypad its keyboard"
store_known_settings
start_gadget
wait_for_hidraw 09BF

# Both interfaces are there (waiting at most 60 s for the second): one
# hidraw node each, the keyboard's (boot protocol 01) first.
interface_protocols() {
  nodes=""
  for uevent in /sys/class/hidraw/*/device/uevent; do
    grep -qxF "HID_ID=0003:00002047:000009BF" "$uevent" 2>/dev/null || continue
    nodes="$nodes $(cat "$(dirname "$uevent")/../bInterfaceProtocol" 2>/dev/null)"
  done
}
tries=0
interface_protocols
while [ "$nodes" != " 01 00" ] && [ "$tries" -lt 600 ]; do
  sleep 0.1
  tries=$((tries + 1))
  interface_protocols
done
[ "$nodes" = " 01 00" ] || fail "the keypad's hidraw nodes have interface protocols$nodes, expected 01 (keyboard) then 00"

run_settings show show --json
expect_output show settings-show.json
expect_exit_code show 0
[ ! -s show.err ] || fail "vexo-settings wrote to standard error: $(cat show.err)"

run_program update -p ZINTAL -f "$new_firmware"
expect_output update update-keeps-settings.out
expect_no_causes update
expect_exit_code update 1
expect_shown mode=application product_id=0x09bf firmware_version=2.0 interfaces=keyboard-first
expect_known_settings_stored
expect_verified "$new_firmware"
finish

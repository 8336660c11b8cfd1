# Two programs on one keypad over the real hidraw stack, where every open
# node gets every input report: vexo-settings show --json, run again and
# again beside a program that keeps changing a setting, succeeds every time
# (the programs take turns) and prints the keypad's record. The list names
# the keypad's real USB port on the dummy controller.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF

run_program list --list
[ "$(cat list.out)" = "$(printf '1-1\tapplication\tSN-4711\t1.0')" ] ||
  fail "list: expected the keypad on port 1-1, got: $(cat list.out)"

# The other program: the setting it changes keeps the value the keypad holds.
(
  while [ ! -e stop-changing ]; do
    "$settings_program" set led-level 31 >/dev/null 2>&1
  done
) &
changer=$!

shown=0
reads=0
while [ "$reads" -lt 15 ]; do
  reads=$((reads + 1))
  run_settings "show-$reads" show --json
  [ "$exit_code" -eq 0 ] || { fail "show-$reads failed beside the other program"; continue; }
  shown=$((shown + 1))
  expect_output "show-$reads" settings-show.json
done
touch stop-changing
wait "$changer"
echo "$shown of $reads reads succeeded"
expect_known_settings_stored
finish

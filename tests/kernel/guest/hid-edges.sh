# hidapi at the edges (vexo-hid-edges) over the real stack: its output must
# be the one it gives over libvexosim.so (the ctest kernel_hid_edges_over_simulator checks
# that side), so that the simulator shows what the real stack does.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" || fail "cannot create the keypad"
start_gadget
wait_for_hidraw 09BF
exit_code=0
timeout -k 10 300 "$build/tests/kernel/vexo-hid-edges" "$ctl" "$state" >edges.out 2>edges.err || exit_code=$?
[ ! -s edges.err ] || fail "vexo-hid-edges wrote to standard error: $(cat edges.err)"
expect_output edges hid-edges.out
expect_exit_code edges 0
finish

# The vexo Python package with Debian's python3 over the real stack: the
# build's libVexoApi.so, nothing preloaded, reads the keypad, changes two
# settings, stores them and reads them back.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --version 3.4.1 || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
exit_code=0
PYTHONPATH="$tests/../../python" PYTHONDONTWRITEBYTECODE=1 LD_LIBRARY_PATH="$build/api" \
  timeout -k 10 120 /usr/bin/python3 "$tests/python_round_trip.py" >python.out 2>python.err || exit_code=$?
[ ! -s python.err ] || fail "the Python program wrote to standard error: $(cat python.err)"
expect_output python python-package.out
expect_exit_code python 0
expect_shown stored.led_level=30 stored.serial_number=SN-4711-B
finish

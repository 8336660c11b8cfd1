# A user without access to the keypad's hidraw node: the version-only run
# cannot connect and names the udev rule that grants access.
. "$(dirname "$0")/lib.sh"

"$ctl" create "$state" --version 3.4.1 || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
restrict_hidraw 09BF
# nobody may not enter the tree when it lies in a closed folder (root's
# home): it runs copies of the program and its library from the guest's /tmp.
copies=$(mktemp -d /tmp/copies.XXXXXX)
chmod 755 "$copies"
cp "$program" "$build/api/libVexoApi.so.2" "$copies/" || fail "cannot copy the program"
program="$copies/ZintalDownloaderUtility"
as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups env LD_LIBRARY_PATH=$copies"
run_program hint -p ZINTAL -v
as_user=""
# The worker's retries interleave with the lines around the hint, so the
# lines that matter are checked one by one.
expect_line hint 'Unable to connected to VID 2047 PID 9bf\r'
expect_line hint "The keypad (VID 2047 PID 9bf) is attached but this user may not open it: no read and write \
permission on its hidraw device. The udev rule 70-vexo-keypad.rules grants it: installed under /usr or \
/usr/local, it is read where it lies; else copy it into /etc/udev/rules.d. Then run 'udevadm control --reload' \
and plug the keypad in again.\\r"
expect_line hint 'Unable to Initialise device and start BSL\r'
[ "$(grep -c 'is attached but this user may not open it' hint.out)" -eq 1 ] || fail "hint: the hint is not given once"
expect_exit_code hint 0
expect_shown mode=application product_id=0x09bf firmware_version=3.4.1
finish

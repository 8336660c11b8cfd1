# The typical update by a run that watches the keypad instead of the clock
# (--watch), on the default loader variant, over the real USB stack: the
# watches see the keypad's re-enumerations through usbhid and hidraw.
. "$(dirname "$0")/lib.sh"
update_keeps_settings strict --watch

# The typical update, on the inherit-unlock loader variant.
. "$(dirname "$0")/lib.sh"
update_keeps_settings inherit-unlock

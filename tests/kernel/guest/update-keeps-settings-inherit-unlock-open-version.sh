# The typical update, on the inherit-unlock-open-version loader variant.
. "$(dirname "$0")/lib.sh"
update_keeps_settings inherit-unlock-open-version

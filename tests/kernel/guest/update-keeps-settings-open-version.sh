# The typical update, on the open-version loader variant.
. "$(dirname "$0")/lib.sh"
update_keeps_settings open-version

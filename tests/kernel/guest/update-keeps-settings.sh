# The typical update, on the default loader variant.
. "$(dirname "$0")/lib.sh"
update_keeps_settings strict

#!/bin/sh
# vexo(3) shows the C example of the library's page, unchanged.
#   ManualExampleTest.sh PAGE MANUAL_PAGE
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The page's: the indented block from its "#include <stdio.h>" to the end
# of main.
awk '/^    #include <stdio.h>$/ { on = 1 } on { print substr($0, 5) } on && /^    int main/ { in_main = 1 }
     in_main && /^    }$/ { exit }' "$1" >"$work/docs"
# The manual page's: its first .EX block, with groff's escapes undone.
sed -n '/^\.EX$/,/^\.EE$/p' "$2" | sed '1d; /^\.EE$/,$d' | sed 's/\\e/\\/g; s/\\-/-/g' >"$work/page"
[ -s "$work/docs" ] || { echo "no C example in $1"; exit 1; }
diff -u "$work/docs" "$work/page" || { echo "the example of $2 differs from that of $1 (above)"; exit 1; }
echo "the manual page shows the example of $1"

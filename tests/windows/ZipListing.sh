#!/bin/sh
# Checks the Windows zip against a list of what it holds: the first word of
# each indented line between the "zip contents" markers of a Markdown page
# (docs/building.md), or under "What the zip holds" in the zip's README.txt
# up to the next blank line. Every file in the zip is named there, itself or
# by a folder ending in a backslash, and every entry there names something in
# the zip.
# Usage: ZipListing.sh LIST_FILE ZIP
set -eu
readme=$1
zip=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $readme in
  *.txt) sed 's/\r$//' "$readme" | sed -n '/^What the zip holds$/,/^$/p' ;;
  *) sed -n '/<!-- zip contents -->/,/<!-- end of zip contents -->/p' "$readme" ;;
esac | sed -n 's/^    \([^ ][^ ]*\).*$/\1/p' | tr '\\' '/' >"$work/listed"
[ -s "$work/listed" ] || { echo "ZipListing: no list of the zip's contents in $readme" >&2; exit 1; }
cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' >"$work/held"

status=0
while read -r file; do
  covered=""
  while read -r entry; do
    case $entry in
      */) case $file in "$entry"*) covered=yes ;; esac ;;
      *) [ "$file" = "$entry" ] && covered=yes ;;
    esac
  done <"$work/listed"
  [ -n "$covered" ] || { echo "ZipListing: the zip holds $file, which $readme does not list" >&2; status=1; }
done <"$work/held"
while read -r entry; do
  case $entry in
    */) grep -q "^$entry" "$work/held" ;;
    *) grep -qxF "$entry" "$work/held" ;;
  esac || { echo "ZipListing: $readme lists $entry, which the zip does not hold" >&2; status=1; }
done <"$work/listed"
[ $status -eq 0 ] && echo "== the zip holds what $readme lists ($(wc -l <"$work/held") files)"
exit $status

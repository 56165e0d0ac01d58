#!/usr/bin/env bash
# The manual page and `quorvel --help` name the same options: each option of
# the help has an entry of its own in the page (a .B/.BI/.BR line), and the
# page has no entry for an option the game no longer takes.
# Usage: manual_page_test.sh QUORVEL_BINARY MAN_PAGE
set -euo pipefail
bin="$1"
page="$2"
fail=0

help_options="$("$bin" --help | grep -oE '(^|[[:space:](])--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | sort -u)"
[ -n "$help_options" ] || {
  echo "FAIL: --help printed no options"
  exit 1
}
entries="$(grep -E '^\.(B|BI|BR|IB)[[:space:]]' "$page" | sed 's/\\-/-/g')"
page_options="$(grep -oE -- '--[a-z][a-z-]*' <<<"$entries" | sort -u)"
while IFS= read -r o; do
  grep -qxF -- "$o" <<<"$page_options" || {
    echo "FAIL: the manual page has no entry for $o"
    fail=1
  }
done <<<"$help_options"
while IFS= read -r o; do
  grep -qxF -- "$o" <<<"$help_options" || {
    echo "FAIL: the manual page has an entry for $o, which --help does not list"
    fail=1
  }
done <<<"$page_options"
# Where groff is installed, the page must also format without a warning.
if command -v groff >/dev/null 2>&1; then
  warnings="$(groff -man -ww -z "$page" 2>&1)"
  [ -z "$warnings" ] || {
    echo "FAIL: groff warns: $warnings"
    fail=1
  }
fi
if [ "$fail" -ne 0 ]; then exit 1; fi
echo "ok: $(wc -l <<<"$help_options") options, each in the manual page"

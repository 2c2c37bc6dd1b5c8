#!/usr/bin/env bash
# Keeps each translated manual page (docs/<language>/zt.1) in step with the English one
# (docs/zt.1): the same sections and entries, and the same options, environment variables
# and codes named, so that an option added to one page and not the other fails here; and
# every page renders without a warning of man.
#   check_man_translations.sh <source dir>
set -euo pipefail
docs="$1/docs"
fail() { echo "check_man_translations: $*" >&2; exit 1; }
# One line per section heading and entry (its macro), then each name the page uses.
outline() {
  grep -E '^\.(SH|TP|IP|RS|RE|nf|fi)( |$)' "$1" | cut -d' ' -f1
  grep -oE '\\-\\-[a-z0-9][a-z0-9\\-]*|\<[A-Z][A-Z0-9]*_[A-Z0-9_]+\>|\<0x[0-9a-f]+\>' "$1" | sort -u
}
# man's warnings (what lintian reports), for the English page and each translation.
warnings() {
  LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null | grep . && fail "$1: warnings of man"
  return 0
}
warnings "$docs/zt.1"
count=0
for page in "$docs"/*/zt.1; do
  [ -e "$page" ] || continue
  count=$((count + 1))
  differences="$(diff <(outline "$docs/zt.1") <(outline "$page"))" ||
    fail "$page is not in step with docs/zt.1 (< English, > translation):"$'\n'"$differences"
  warnings "$page"
done
[ "$count" -gt 0 ] || fail "no translated manual page in $docs"
echo "$count translated manual page(s) in step with docs/zt.1"

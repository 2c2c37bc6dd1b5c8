#!/usr/bin/env bash
# Keeps zt's message catalogues (tools/zt/po/<language>.po) complete: every message zt's
# sources mark for translation (Tr, TrFormat, N_) has a translation that is not fuzzy, no
# catalogue keeps a message the sources no longer have, and each compiles with msgfmt's
# format checks.
#   check_catalogues.sh <source dir>
set -euo pipefail
source_dir="$1"
fail() { echo "check_catalogues: $*" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/zt-catalogues.XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$source_dir/tools/zt" && xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=TrFormat \
  --keyword=N_ --no-location -o "$work/zt.pot" ./*.cpp ./*.h)
count=0
for catalogue in "$source_dir"/tools/zt/po/*.po; do
  [ -e "$catalogue" ] || continue
  count=$((count + 1))
  msgfmt --check -o /dev/null "$catalogue" || fail "$catalogue does not compile"
  # Missing or fuzzy translations fail msgcmp; a message the sources lost is a warning.
  if ! report="$(msgcmp "$catalogue" "$work/zt.pot" 2>&1)" || grep -q "not used" <<<"$report"; then
    fail "$catalogue does not match the messages of zt's sources:"$'\n'"$report"
  fi
  untranslated="$(msgattrib --untranslated --only-fuzzy "$catalogue" 2>/dev/null; msgattrib --untranslated "$catalogue")"
  [ -z "$(grep '^msgid "[^"]' <<<"$untranslated" || true)" ] || fail "$catalogue has untranslated messages"
done
[ "$count" -gt 0 ] || fail "no catalogue in $source_dir/tools/zt/po"
echo "$count catalogue(s) hold every message of zt ($(grep -c '^msgid' "$work/zt.pot") in the sources)"

#!/usr/bin/env bash
# Runs the README's walk-throughs ("The main job, step by step", then "The yearly cycle,
# step by step" in the same shell) as a new user would: the
# commands are taken from the README itself, fed line by line to a fresh shell with a
# home folder of its own, from a copy of the clone's root whose build/ is this build.
#   tests/readme_walkthrough_test.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
source_dir="$1"
binary_dir="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/ztcore-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/clone"
ln -s "$source_dir/scripts" "$work/clone/scripts"
ln -s "$binary_dir" "$work/clone/build"

# The first sh block after each heading.
for heading in "The main job, step by step" "The yearly cycle, step by step"; do
  awk -v heading="## $heading" '$0 == heading { section = 1; next }
       section && /^```sh/ { inside = 1; next }
       inside && /^```/ { exit }
       inside { print }' "$source_dir/README.md" > "$work/block.sh"
  [ -s "$work/block.sh" ] || { echo "no walk-through \"$heading\" found in README.md"; exit 1; }
  cat "$work/block.sh" >> "$work/walkthrough.sh"
done

cd "$work/clone"
# A fresh shell: only what a login would set, and the walk-through on its standard input,
# stopping at the first command that fails.
# The sanitizer settings of a sanitized build pass through.
sanitizer_settings=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!name:-}" ]; then sanitizer_settings+=("$name=${!name}"); fi
done
if ! env -i HOME="$work/home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=dumb "${sanitizer_settings[@]}" \
    bash --noprofile --norc -e -o pipefail < "$work/walkthrough.sh" > "$work/output" 2>&1; then
  cat "$work/output"
  echo "the README walk-through failed"
  exit 1
fi
grep -q '^subject=.*Ромашка' "$work/output" || { cat "$work/output"; echo "openssl did not read the certificate"; exit 1; }
grep -q '^container:     romashka$' "$work/output" || { cat "$work/output"; echo "cert show found no container"; exit 1; }
grep -q '^Object: CKO_CERTIFICATE$' "$work/output" || { cat "$work/output"; echo "the dump shows no certificate"; exit 1; }
grep -q '^findings:      none$' "$work/output" || { cat "$work/output"; echo "the renewed request broke a rule"; exit 1; }
grep -q '^  container romashka-[0-9]\{4\}$' "$work/output" || { cat "$work/output"; echo "report shows no renewal"; exit 1; }
grep -q ' (400 days left)$' "$work/output" || { cat "$work/output"; echo "report shows no new certificate"; exit 1; }
grep -q '^something expires within 31 days$' "$work/output" || { cat "$work/output"; echo "report --expiring found nothing"; exit 1; }
echo "README walk-through passed"

#!/usr/bin/env bash
# Runs the README's walk-through ("The main job, step by step") as a new user would: the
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

# The first sh block after the heading.
awk '/^## The main job, step by step/ { section = 1; next }
     section && /^```sh/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' "$source_dir/README.md" > "$work/walkthrough.sh"
[ -s "$work/walkthrough.sh" ] || { echo "no walk-through found in README.md"; exit 1; }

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
echo "README walk-through passed"

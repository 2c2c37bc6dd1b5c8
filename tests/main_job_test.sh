#!/usr/bin/env bash
# Runs scripts/main-job with this build's zt (as --installed, zt on PATH) twice: without
# --keep its working folder, which holds the test CA's key, is gone afterwards; with --keep
# it stays, and the commands the job printed, pasted into a fresh shell on a fresh store,
# run the whole job again.
#   tests/main_job_test.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
source_dir="$1"
binary_dir="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/ztcore-main-job-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "main_job_test: $*" >&2; exit 1; }
export PATH="$binary_dir/bin:$PATH"
unset ZTCORE_MODULE ZTCORE_KEY_ALGORITHM ZTCORE_SUBJECT_RULES ZTPKCS11_STORE

mkdir "$work/plain"
TMPDIR="$work/plain" "$source_dir/scripts/main-job" --installed > "$work/plain.out" 2>&1 ||
  { cat "$work/plain.out"; fail "the job failed"; }
if compgen -G "$work/plain/ztcore-job.*" >/dev/null; then fail "the job left its folder behind"; fi

mkdir "$work/kept"
TMPDIR="$work/kept" "$source_dir/scripts/main-job" --installed --keep > "$work/kept.out" 2>&1 ||
  { cat "$work/kept.out"; fail "the job failed with --keep"; }
kept=("$work"/kept/ztcore-job.*)
[ -f "${kept[0]}/ca/ca.key" ] || fail "--keep did not keep the folder"

sed -n 's/^\$ //p' "$work/kept.out" > "$work/pasted.sh"
grep -q -- "--common-name 'ООО «Ромашка»'" "$work/pasted.sh" || { cat "$work/pasted.sh"; fail "no quoted common name"; }
mkdir "$work/again"
if ! (cd "$work/again" && ZTPKCS11_STORE="$work/again/store" bash -e < "$work/pasted.sh" > "$work/again.out" 2>&1); then
  cat "$work/pasted.sh" "$work/again.out"
  fail "the printed commands do not run when pasted"
fi
grep -q '^Object: CKO_CERTIFICATE$' "$work/again.out" || { cat "$work/again.out"; fail "the pasted job installed no certificate"; }
echo "main-job cleans up, and its printed commands run when pasted"

#!/usr/bin/env bash
# Compares a shared object's exports with the expected names, one per line on standard
# input: each must be a text symbol, and nothing else may be exported but the few symbols
# the toolchain adds to every shared object. Prints SUCCESS, or MISMATCH and the difference.
#   compare_exports.sh LIBRARY MISMATCH SUCCESS < names
set -euo pipefail
library="$1"
mismatch="$2"
success="$3"
toolchain='^(_init|_fini|_edata|_end|__bss_start) '

# nm prints "address type name"; compared as "name type", so a function must be text (T).
found="$(nm -D --defined-only "$library" | awk '{ print $3 " " $2 }' | grep -Ev "$toolchain" | sort || true)"
wanted="$(sed 's/$/ T/' | sort)"
if [ "$found" != "$wanted" ]; then
  echo "$mismatch (< wanted, > found):" >&2
  diff <(echo "$wanted") <(echo "$found") >&2 || true
  exit 1
fi
echo "$success"

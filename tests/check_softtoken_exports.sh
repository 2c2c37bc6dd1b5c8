#!/usr/bin/env bash
# Checks that the software token exports exactly the PKCS#11 entry points (the names of
# softtoken/include/pkcs11_function_names.h, in the order of CK_FUNCTION_LIST) and its two
# vendor functions as text symbols, and nothing else but what the toolchain adds to every
# shared object.
#   check_softtoken_exports.sh <path of libztpkcs11.so> <path of pkcs11_function_names.h>
set -euo pipefail
library="$1"
names="$2"
entry_points="$(grep -oE '^ *X\(C_[A-Za-z]+\)' "$names" | sed -E 's/^ *X\((.*)\)$/\1/')"
if [ "$(wc -l <<<"$entry_points")" -ne 68 ]; then
  echo "expected the 68 PKCS#11 functions in $names" >&2
  exit 1
fi
printf '%s\ncreateCSR\nfreeBuffer\n' "$entry_points" |
  "$(dirname "$0")/compare_exports.sh" "$library" "the software token's exports differ" \
    "the software token exports exactly its 68 PKCS#11 functions and createCSR and freeBuffer"

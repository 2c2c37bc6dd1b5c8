#!/usr/bin/env bash
# Checks that the software token exports exactly the PKCS#11 entry points (the names of
# softtoken/include/pkcs11_function_names.h, in the order of CK_FUNCTION_LIST) and its two
# vendor functions as text symbols, and nothing else but what the toolchain adds to every
# shared object.
#   check_softtoken_exports.sh <path of libztpkcs11.so> <path of pkcs11_function_names.h>
set -euo pipefail
library="$1"
names="$2"
# A function's line starts X(C_Name, or, for a shared shape, ZT_PKCS11_SHAPE(X, C_Name).
entry_points="$(grep -oE '^ *(X\(|ZT_PKCS11_[A-Z_]+\(X, )C_[A-Za-z]+' "$names" | grep -oE 'C_[A-Za-z]+$')"
if [ "$(wc -l <<<"$entry_points")" -ne 68 ]; then
  echo "expected the 68 PKCS#11 functions in $names" >&2
  exit 1
fi
printf '%s\ncreateCSR\nfreeBuffer\n' "$entry_points" |
  "$(dirname "$0")/compare_exports.sh" "$library" "the software token's exports differ" \
    "the software token exports exactly its 68 PKCS#11 functions and createCSR and freeBuffer"

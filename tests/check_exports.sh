#!/usr/bin/env bash
# Checks that libztcore exports exactly its eleven C functions as text symbols and
# nothing else, apart from the few symbols the toolchain adds to every shared object.
#   check_exports.sh <path of libztcore.so>
set -euo pipefail
"$(dirname "$0")/compare_exports.sh" "$1" "libztcore exports differ from the eleven functions" \
  "libztcore exports exactly the eleven functions" <<'NAMES'
AllocateMemory
CreateCertificateRequest
CreateContainer
CreateRequest
FreeMemory
GetCertificate
GetErrorCode
GetErrorDescription
Init
SetCertificateToContainer
Test
NAMES

#!/usr/bin/env bash
# Checks that libztcore calls its token module only through the funnel of
# src/token/module_call.h (CallModule, CallModuleFailingWith, ModuleResult,
# CallModuleIgnoringResult): a call made straight through a bound function pointer, such
# as Module().C_Logout(session), is reported with its place.
#   check_module_calls.sh <src folder of the tree>
set -euo pipefail
src="$1"
direct='(\.|->)(C_[A-Za-z]+|createCSR|freeBuffer)[[:space:]]*\('
found="$(grep -rnE "$direct" "$src" --include='*.cpp' --include='*.h' | grep -v "^$src/loader/" || true)"
if [ -n "$found" ]; then
  echo "module calls outside the funnel of src/token/module_call.h:" >&2
  echo "$found" >&2
  exit 1
fi
echo "every module call goes through the funnel"

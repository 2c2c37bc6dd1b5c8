#!/usr/bin/env bash
# Checks that the folders of src/ include only their own layer and the layers below it, so
# that every arrow runs down (docs/ARCHITECTURE.md, "Inside src/"): a file that includes a
# header of a layer above its own is reported with its place. The error codes, the last
# error code and their texts are in runtime/, so that every layer from runtime up reaches
# them and none of them includes api/.
#   check_layer_includes.sh <src folder of the tree>
set -euo pipefail
src="$1"

# Each folder and the folders it may include besides itself, lowest first.
declare -A below=(
  [platform]=""
  [loader]="platform"
  [runtime]="platform"
  [convert]="runtime platform"
  [token]="convert loader runtime platform"
  [objects]="token convert loader runtime platform"
  [request]="token convert loader runtime platform"
  [api]="objects request token convert loader runtime platform"
)

status=0
for folder in "$src"/*/; do
  layer="$(basename "$folder")"
  if [ -z "${below[$layer]+known}" ]; then
    echo "src/$layer is no layer of this check: give it its place in check_layer_includes.sh" >&2
    status=1
    continue
  fi
  allowed="$layer ${below[$layer]}"
  while IFS= read -r line; do
    included="$(printf '%s\n' "$line" | sed -E 's|^[^:]*:[0-9]+:[[:space:]]*#include "([a-z_0-9]+)/.*|\1|')"
    case " $allowed " in
      *" $included "*) ;;
      *)
        echo "src/$layer includes $included/, which is not below it: ${line#"$src"/}" >&2
        status=1
        ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#include "[a-z_0-9]+/' "$folder" --include='*.cpp' --include='*.h' || true)
done
[ "$status" -eq 0 ] && echo "every include of src/ runs to its own layer or one below"
exit "$status"

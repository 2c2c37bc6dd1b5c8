// The batch subcommands: zt request batch FILE.csv --out-dir DIR (one container and one
// request per row, resumable) and zt cert install-batch DIR (every certificate of a
// folder into the container whose key it carries). Each takes the arguments after its
// action word.
#pragma once

#include "subcommands.h"

namespace zt::tool {

int RequestBatchCommand(Arguments arguments);
int InstallBatchCommand(Arguments arguments);

}  // namespace zt::tool

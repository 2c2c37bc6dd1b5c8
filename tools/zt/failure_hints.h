// What zt adds to a failure's one line so that it says what is wrong: the file an export
// failed on, the software token's store folder when that cannot be used, the way out of
// a store without a token; and the checks of output paths before any work starts.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"

namespace zt::tool {

// "File: PATH." when the code is a file error, else "".
std::string FileDetail(uint32_t code, const std::string& path);

// When the module is the software token: "The software token's store is DIR
// (ZTPKCS11_STORE): <why it cannot be used>." (the reason left out when the folder
// looks usable); "" for any other module.
std::string SoftTokenStoreDetail(const std::string& modulePath);

// Why no token was chosen: nothing initialised (run zt token init), or nothing with the
// chosen label or serial (zt token list shows them).
std::string NoTokenDetail(const std::string& chosen, bool anyInitialised);

// A UsageError naming the option when the folder that is to hold the output file does not
// exist or cannot be written; "-" (standard output) passes.
void CheckOutputFolder(const std::string& path, const std::string& what);

}  // namespace zt::tool

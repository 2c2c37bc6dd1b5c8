// Where a PKCS#11 module named by a bare file name is looked for.
#pragma once

#include <string>
#include <vector>

namespace zt::platform {

// The paths to try, in order, for the module `name`: next to libztcore (libraryDirectory,
// with its trailing separator; "" when unknown), in the pkcs11/ module folder beside it
// (where an installed tree keeps the software token), in the system's PKCS#11 module
// folder, and last the bare name for the loader's own search path. A name with a '/' is
// a path and is the only candidate.
std::vector<std::string> ModuleCandidates(const std::string& name, const std::string& libraryDirectory);

}  // namespace zt::platform

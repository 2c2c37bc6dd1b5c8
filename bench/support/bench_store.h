// A fresh working folder for a benchmark that drives libztcore on the software token: the
// token store inside it, the module named for the library, and the folder made current
// (the library writes its log there).
#pragma once

#include <string>

namespace ztbench {

// Makes the folder under the system's temporary folder, points ZTPKCS11_STORE at its
// store/ and ZTCORE_MODULE at the module, and changes into it; returns its path. The
// caller removes it. Throws std::runtime_error when the folder cannot be made or entered.
std::string PrepareBenchStore(const char* modulePath);

}  // namespace ztbench

// Where the token databases live: the store directory from the settings, and the
// token files in it (one per initialised token, named by its slot number).
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>
#include <vector>

namespace ztsoft::core {

// ZTPKCS11_STORE, else $XDG_DATA_HOME/ztpkcs11, else ~/.local/share/ztpkcs11; empty when
// none can be named.
std::string StoreDirectory();

// Creates the directory and its missing parents with mode 0700; false when it cannot.
bool EnsureDirectory(const std::string& path);

// False, with a message on standard error, when the existing directory may be written by
// its group or by others (a store made by EnsureDirectory never is).
bool IsPrivateEnough(const std::string& path);

std::string TokenFilePath(const std::string& directory, CK_SLOT_ID slot);

// The slots of the token files in the directory, ascending (oldest token first).
std::vector<CK_SLOT_ID> ListTokenSlots(const std::string& directory);

}  // namespace ztsoft::core

// A PKCS#11 module for the benchmarks: loaded by path, initialised for the life of the
// object, with the steps a benchmark needs to get a logged-in session on a fresh token.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

namespace ztbench {

// Throws std::runtime_error naming the call when rv is not CKR_OK.
void Check(CK_RV rv, const char* call);

// The function table of the module at the path, loaded (and kept loaded) but not initialised:
// for a module another part of the process initialises, such as libztcore's.
CK_FUNCTION_LIST* FunctionListOf(const std::string& path);

class Pkcs11Module {
 public:
  explicit Pkcs11Module(const std::string& path);
  ~Pkcs11Module();
  Pkcs11Module(const Pkcs11Module&) = delete;
  Pkcs11Module& operator=(const Pkcs11Module&) = delete;

  CK_FUNCTION_LIST* operator->() const { return functions_; }

  // C_InitToken on the first slot without an initialised token, then C_InitPIN as the SO;
  // returns the slot that holds the new token afterwards (found by its label).
  CK_SLOT_ID InitialiseToken(const std::string& label, const std::string& soPin, const std::string& userPin);
  // A read-write session on the slot with the user logged in.
  CK_SESSION_HANDLE OpenUserSession(CK_SLOT_ID slot, const std::string& userPin);

 private:
  CK_FUNCTION_LIST* functions_ = nullptr;
};

}  // namespace ztbench

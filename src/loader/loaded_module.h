// A PKCS#11 module loaded by name or path together with its function table: what the
// tool, the tests, the benchmarks and the fault proxy use to reach a module directly.
// Loading does not initialise the module; the owner calls C_Initialize and C_Finalize.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

#include "loader/shared_library.h"

namespace zt::loader {

class LoadedModule {
 public:
  LoadedModule() = default;
  // On failure the module is empty (and unloaded) and Error() says why: "cannot load
  // <description>: <the loader's message>" or "cannot load <description>: it <exports
  // neither ...|answered ...>"; the description defaults to the name or path.
  static LoadedModule Load(const std::string& nameOrPath, const std::string& description = "");
  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&& other) noexcept;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() = default;

  explicit operator bool() const { return functions_ != nullptr; }
  // The module's table; null when loading failed.
  CK_FUNCTION_LIST* Functions() const { return functions_; }
  // Another export of the module (a vendor function), or null.
  void* Symbol(const char* name) const { return library_.Symbol(name); }
  const std::string& Error() const { return error_; }
  // The library is never closed: for a module whose state must outlive this object.
  void KeepLoaded() { library_.Release(); }

 private:
  SharedLibrary library_;
  CK_FUNCTION_LIST* functions_ = nullptr;
  std::string error_;
};

}  // namespace zt::loader

// Binding the token module: the library is loaded once, on the first Init that needs it,
// and its functions are resolved by name, or from its function table when it does not
// export them. A module that cannot be loaded, or lacks one of the standard functions,
// stays unbound so that a later Init tries again.
#include "token/token_module.h"

#include "loader/shared_library.h"
#include "platform/module_candidates.h"
#include "platform/platform.h"

namespace zt {
namespace {

constexpr const char* kModuleSetting = "ZTCORE_MODULE";
constexpr const char* kDefaultModuleName = "libztpkcs11.so";

// Plain data: it must stay usable while static objects are torn down at exit.
struct BoundModule {
  void* library = nullptr;
  ZtModuleFunctions functions;
  bool bound = false;
};
BoundModule boundModule;

// The first candidate that loads (platform::ModuleCandidates gives the order); when none
// does, the handle is empty and tells why the last one failed.
loader::SharedLibrary LoadModule(const std::string& name) {
  loader::SharedLibrary library;
  for (const std::string& candidate : platform::ModuleCandidates(name, platform::DirectoryOfThisLibrary())) {
    library = loader::SharedLibrary::Open(candidate);
    if (library) break;
  }
  return library;
}

template <typename Function>
void ResolveByName(const loader::SharedLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
}

}  // namespace

bool BindModule(std::string* reason) {
  if (boundModule.bound) return true;
  std::string name = platform::EnvironmentSetting(kModuleSetting);
  if (name.empty()) name = kDefaultModuleName;
  loader::SharedLibrary library = LoadModule(name);
  if (!library) {
    if (reason != nullptr) *reason = "cannot load " + name + ": " + library.Error();
    return false;
  }
  ZtModuleFunctions functions;
  std::string why;
  // An unusable module is unloaded again with its handle.
  if (!loader::ResolveModuleFunctions(library, functions, &why)) {
    if (reason != nullptr) *reason = name + " " + why;
    return false;
  }
  ResolveByName(library, "createCSR", functions.createCSR);
  ResolveByName(library, "freeBuffer", functions.freeBuffer);
  boundModule.library = library.Release();
  boundModule.functions = functions;
  boundModule.bound = true;
  return true;
}

bool ModuleBound() { return boundModule.bound; }

const ZtModuleFunctions& Module() { return boundModule.functions; }

}  // namespace zt

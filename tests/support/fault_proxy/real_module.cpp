// Loading the real module.
#include "real_module.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "loader/function_table.h"
#include "loader/shared_library.h"
#include "setting_parsing.h"

extern "C" unsigned long ztfault_call_count(const char* function);

namespace zt::fault {
namespace {

struct LoadState {
  std::mutex mutex;
  RealModule module;
  bool loaded = false;  // the real module is then never unloaded
  std::string reportedFailure;
};

// Leaked on purpose, like the module itself: calls may arrive during static destruction.
LoadState& TheLoadState() {
  static auto* state = new LoadState;
  return *state;
}

void ReportLoadFailure(LoadState& state, const std::string& message) {
  if (state.reportedFailure == message) return;
  state.reportedFailure = message;
  std::fprintf(stderr, "ztfault: %s\n", message.c_str());
}

}  // namespace

const RealModule* TheRealModule() {
  auto& state = TheLoadState();
  std::lock_guard lock(state.mutex);
  if (state.loaded) return &state.module;
  const std::string path = Setting("ZTFAULT_MODULE");
  if (path.empty()) {
    ReportLoadFailure(state, "ZTFAULT_MODULE is not set");
    return nullptr;
  }
  loader::SharedLibrary library = loader::SharedLibrary::Open(path);
  if (!library) {
    ReportLoadFailure(state, "cannot load " + path + ": " + library.Error());
    return nullptr;
  }
  // Pointing the proxy at itself would forward every call back into the proxy.
  if (library.Symbol("ztfault_call_count") == reinterpret_cast<void*>(&ztfault_call_count)) {
    ReportLoadFailure(state, "ZTFAULT_MODULE names the proxy itself");
    return nullptr;
  }
  std::string why;
  CK_FUNCTION_LIST* functions = loader::FunctionTableOf(library, &why);
  if (functions == nullptr) {
    ReportLoadFailure(state, "cannot load " + path + ": it " + why);
    return nullptr;
  }
  state.module.functions = functions;
  state.module.createCsr = reinterpret_cast<ZtCreateCsrFunction>(library.Symbol("createCSR"));
  state.module.freeBuffer = reinterpret_cast<ZtFreeBufferFunction>(library.Symbol("freeBuffer"));
  library.Release();
  state.loaded = true;
  return &state.module;
}

}  // namespace zt::fault

// Loading the module for token administration.
#include "admin_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "failure_hints.h"
#include "library_session.h"
#include "loader/module_functions.h"
#include "loader/two_call_reads.h"
#include "platform/module_candidates.h"
#include "tool_errors.h"
#include "translation.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

constexpr const char* kSoftTokenName = "libztpkcs11.so";

// The directory of libztcore, with a trailing '/', or "".
std::string LibraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Init), &info) == 0 || info.dli_fname == nullptr) return "";
  const std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

loader::LoadedModule LoadAdminModule(const std::string& path) {
  return loader::LoadedModule::Load(path, "the token module " + path);
}

// Stands in for a null entry of the module's table: the function is not supported.
template <typename Function>
struct Unsupported;
template <typename... Parameters>
struct Unsupported<CK_RV (*)(Parameters...)> {
  static CK_RV Call(Parameters...) { return CKR_FUNCTION_NOT_SUPPORTED; }
};

// The module's table as zt calls it: refused, as libztcore refuses it, when a function the
// library requires is null; the other functions zt calls answer CKR_FUNCTION_NOT_SUPPORTED
// where the module's entry is null, instead of jumping to address 0.
CK_FUNCTION_LIST CheckedTable(const loader::LoadedModule& module, const std::string& path) {
  if (!module) throw ToolFailure(module.Error());
  const CK_FUNCTION_LIST& table = *module.Functions();
  if (const char* missing = loader::FirstMissingRequiredFunction(table)) {
    throw ToolFailure(
        TrFormat("cannot use the token module %s: it has no %s in its function table", path.c_str(), missing));
  }
  CK_FUNCTION_LIST checked = table;
#define ZT_STAND_IN(name) \
  if (checked.name == nullptr) checked.name = &Unsupported<CK_##name>::Call;
  ZT_OPTIONAL_MODULE_FUNCTIONS(ZT_STAND_IN)
  ZT_STAND_IN(C_InitToken)
  ZT_STAND_IN(C_InitPIN)
  ZT_STAND_IN(C_SetPIN)
#undef ZT_STAND_IN
  return checked;
}

}  // namespace

std::string AdminModulePath(const ParsedArguments& arguments) {
  ApplyModuleOption(arguments);
  const char* configured = std::getenv("ZTCORE_MODULE");
  std::string name = configured != nullptr && *configured != '\0' ? configured : kSoftTokenName;
  // A file name is looked for where libztcore looks for it (the first candidate that is
  // there), so that administration reaches the module the exports use; else the loader's
  // search. A path is its only candidate.
  for (const std::string& candidate : platform::ModuleCandidates(name, LibraryDirectory())) {
    if (candidate.find('/') != std::string::npos && access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return name;
}

// When C_Initialize fails the constructor throws and the module member unloads the library;
// an object that exists holds an initialised module, finalised before it is unloaded.
AdminModule::AdminModule(const ParsedArguments& arguments)
    : path_(AdminModulePath(arguments)), module_(LoadAdminModule(path_)), functions_(CheckedTable(module_, path_)) {
  const CK_RV rv = functions_.C_Initialize(nullptr);
  // libztcore may have initialised the same module in this process already (zt cert show
  // reads a certificate through the library first); it then stays libztcore's to finalise.
  if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) return;
  if (rv != CKR_OK) throw CodeFailure(static_cast<uint32_t>(rv), SoftTokenStoreDetail(path_), "C_Initialize");
  finalises_ = true;
}

AdminModule::~AdminModule() {
  if (finalises_) functions_.C_Finalize(nullptr);
}

std::vector<CK_SLOT_ID> AdminModule::Slots() const {
  // Slots may come and go between the two calls; asked again (a few times) while the list grows.
  std::vector<CK_SLOT_ID> slots;
  CK_ULONG count = 0;
  CheckRv("C_GetSlotList", loader::ReadSlotList(
      [this](CK_SLOT_ID* list, CK_ULONG* listCount) { return Functions().C_GetSlotList(CK_FALSE, list, listCount); },
      [&](CK_ULONG room) {
        slots.assign(room, 0);
        return slots.data();
      },
      count, loader::kSlotListRetries));
  slots.resize(count);
  return slots;
}

void CheckRv(const char* function, CK_RV rv) {
  if (rv != CKR_OK) throw CodeFailure(static_cast<uint32_t>(rv), {}, function);
}

}  // namespace zt::tool

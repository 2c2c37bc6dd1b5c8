// Resolving the library's module functions by name, then from the function table.
#include "loader/module_functions.h"

#include "loader/function_table.h"

namespace zt::loader {
namespace {

template <typename Function>
void ByName(const SharedLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
}

// The first required function that is still missing, or null.
const char* FirstMissing(const ModuleFunctions& functions) {
#define ZT_CHECK_PRESENT(name) \
  if (functions.name == nullptr) return #name;
  ZT_REQUIRED_MODULE_FUNCTIONS(ZT_CHECK_PRESENT)
#undef ZT_CHECK_PRESENT
  return nullptr;
}

}  // namespace

bool ResolveModuleFunctions(const SharedLibrary& library, ModuleFunctions& functions, std::string* reason) {
  ModuleFunctions found;
#define ZT_BY_NAME(name) ByName(library, #name, found.name);
  ZT_REQUIRED_MODULE_FUNCTIONS(ZT_BY_NAME)
  ZT_OPTIONAL_MODULE_FUNCTIONS(ZT_BY_NAME)
#undef ZT_BY_NAME
  if (const char* missing = FirstMissing(found)) {
    std::string tableError;
    const CK_FUNCTION_LIST* table = FunctionTableOf(library, &tableError);
    if (table == nullptr) {
      if (reason != nullptr) *reason = std::string("exports no ") + missing + " and " + tableError;
      return false;
    }
#define ZT_FROM_TABLE(name) \
  if (found.name == nullptr) found.name = table->name;
    ZT_REQUIRED_MODULE_FUNCTIONS(ZT_FROM_TABLE)
    ZT_OPTIONAL_MODULE_FUNCTIONS(ZT_FROM_TABLE)
#undef ZT_FROM_TABLE
    if (const char* stillMissing = FirstMissing(found)) {
      if (reason != nullptr) *reason = std::string("has no ") + stillMissing + " in its function table";
      return false;
    }
  }
  functions = found;
  return true;
}

const char* FirstMissingRequiredFunction(const CK_FUNCTION_LIST& table) {
  ModuleFunctions fromTable;
#define ZT_FROM_TABLE(name) fromTable.name = table.name;
  ZT_REQUIRED_MODULE_FUNCTIONS(ZT_FROM_TABLE)
#undef ZT_FROM_TABLE
  return FirstMissing(fromTable);
}

std::string ModuleBindingProblem(const std::string& nameOrPath) {
  SharedLibrary library = SharedLibrary::Open(nameOrPath);
  if (!library) return "cannot load " + nameOrPath + ": " + library.Error();
  ModuleFunctions functions;
  std::string reason;
  if (!ResolveModuleFunctions(library, functions, &reason)) return nameOrPath + " " + reason;
  return "";
}

}  // namespace zt::loader

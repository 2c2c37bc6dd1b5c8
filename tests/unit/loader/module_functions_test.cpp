// The library's module functions: taken by name from a module that exports them, from the
// function table of one that exports only C_GetFunctionList, and refused with a reason
// that names the first function found in neither place.
#include "loader/module_functions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zt::loader {
namespace {

TEST(ModuleFunctions, AModuleThatExportsThemIsBoundByName) {
  const SharedLibrary library = SharedLibrary::Open(ZT_SOFTTOKEN_PATH);
  ASSERT_TRUE(library) << library.Error();
  ModuleFunctions functions;
  std::string reason;
  ASSERT_TRUE(ResolveModuleFunctions(library, functions, &reason)) << reason;
  EXPECT_EQ(reinterpret_cast<void*>(functions.C_Initialize), library.Symbol("C_Initialize"));
  EXPECT_EQ(reinterpret_cast<void*>(functions.C_Sign), library.Symbol("C_Sign"));
  EXPECT_EQ(ModuleBindingProblem(ZT_SOFTTOKEN_PATH), "");
}

TEST(ModuleFunctions, AModuleThatExportsOnlyItsTableIsBoundFromTheTable) {
  const SharedLibrary library = SharedLibrary::Open(ZT_LIST_ONLY_PROXY_PATH);
  ASSERT_TRUE(library) << library.Error();
  ASSERT_EQ(library.Symbol("C_Initialize"), nullptr);
  auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(library.Symbol("C_GetFunctionList"));
  ASSERT_NE(getFunctionList, nullptr);
  CK_FUNCTION_LIST* table = nullptr;
  ASSERT_EQ(getFunctionList(&table), CKR_OK);
  ModuleFunctions functions;
  std::string reason;
  ASSERT_TRUE(ResolveModuleFunctions(library, functions, &reason)) << reason;
  EXPECT_EQ(functions.C_Initialize, table->C_Initialize);
  EXPECT_EQ(functions.C_GenerateKeyPair, table->C_GenerateKeyPair);
  EXPECT_EQ(functions.C_GetMechanismList, table->C_GetMechanismList);
  EXPECT_EQ(functions.C_Digest, table->C_Digest);
  EXPECT_EQ(ModuleBindingProblem(ZT_LIST_ONLY_PROXY_PATH), "");
}

struct Refusal {
  const char* name;
  const char* module;
  const char* offers;  // ZT_TEST_MODULE_OFFERS for the stand-in module
  std::string expected;
};

TEST(ModuleFunctions, AModuleWithoutAFunctionIsRefusedWithTheFirstMissingOne) {
  const std::string standIn = ZT_INTERFACE_MODULE_PATH;
  const Refusal refusals[] = {
      {"no function and no table", "libc.so.6", "",
       "libc.so.6 exports no C_Initialize and exports neither C_GetInterface nor C_GetFunctionList"},
      {"both tables refused", ZT_INTERFACE_MODULE_PATH, "broken",
       standIn + " exports no C_Initialize and answered C_GetFunctionList with 0x5"},
      {"a table of null entries", ZT_INTERFACE_MODULE_PATH, "3.0",
       standIn + " has no C_Initialize in its function table"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    setenv("ZT_TEST_MODULE_OFFERS", refusal.offers, 1);
    const SharedLibrary library = SharedLibrary::Open(refusal.module);
    ASSERT_TRUE(library) << library.Error();
    ModuleFunctions functions;
    std::string reason;
    EXPECT_FALSE(ResolveModuleFunctions(library, functions, &reason));
    EXPECT_EQ(refusal.module + std::string(" ") + reason, refusal.expected);
    EXPECT_EQ(functions.C_Initialize, nullptr);
    EXPECT_EQ(ModuleBindingProblem(refusal.module), refusal.expected);
  }
  unsetenv("ZT_TEST_MODULE_OFFERS");
}

TEST(ModuleFunctions, AModuleThatCannotBeLoadedIsReportedWithTheLoadersMessage) {
  EXPECT_EQ(ModuleBindingProblem("/nonexistent/libnone.so"),
            "cannot load /nonexistent/libnone.so: /nonexistent/libnone.so: cannot open shared object file: No such "
            "file or directory");
}

}  // namespace
}  // namespace zt::loader

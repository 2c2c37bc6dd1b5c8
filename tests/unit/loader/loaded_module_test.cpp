// The shared module loader: the error text of each way a load fails, the function table
// taken from C_GetInterface when the module offers version 3.x and from C_GetFunctionList
// otherwise, the vendor functions reached by name, and the padded label.
#include "loader/loaded_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "loader/padded_label.h"

namespace zt::loader {
namespace {

// Sets ZT_TEST_MODULE_OFFERS for one test.
class ModuleOffers {
 public:
  explicit ModuleOffers(const char* offers) { setenv("ZT_TEST_MODULE_OFFERS", offers, 1); }
  ~ModuleOffers() { unsetenv("ZT_TEST_MODULE_OFFERS"); }
  ModuleOffers(const ModuleOffers&) = delete;
  ModuleOffers& operator=(const ModuleOffers&) = delete;
};

TEST(LoadedModule, TheSoftwareTokenGivesItsFunctionTableAndVendorFunctions) {
  const LoadedModule module = LoadedModule::Load(ZT_SOFTTOKEN_PATH);
  ASSERT_TRUE(module) << module.Error();
  EXPECT_EQ(module.Error(), "");
  CK_FUNCTION_LIST* fromTheModule = nullptr;
  ASSERT_EQ(reinterpret_cast<CK_C_GetFunctionList>(module.Symbol("C_GetFunctionList"))(&fromTheModule), CKR_OK);
  EXPECT_EQ(module.Functions(), fromTheModule);
  EXPECT_NE(module.Symbol("createCSR"), nullptr);
  EXPECT_EQ(module.Symbol("noSuchFunction"), nullptr);
}

TEST(LoadedModule, AMissingFileIsReportedWithTheLoadersMessage) {
  const LoadedModule module = LoadedModule::Load("/nonexistent/libnone.so");
  EXPECT_FALSE(module);
  EXPECT_EQ(module.Functions(), nullptr);
  EXPECT_EQ(module.Error(),
            "cannot load /nonexistent/libnone.so: /nonexistent/libnone.so: cannot open shared object file: No such "
            "file or directory");
}

TEST(LoadedModule, TheDescriptionNamesTheModuleInTheError) {
  EXPECT_EQ(LoadedModule::Load("libc.so.6", "the token module libc.so.6").Error(),
            "cannot load the token module libc.so.6: it exports neither C_GetInterface nor C_GetFunctionList");
}

TEST(LoadedModule, TheTableComesFromTheInterfaceOfVersion3ElseFromGetFunctionList) {
  const struct {
    const char* offers;
    int major;
    int minor;
    const char* error;
  } cases[] = {
      {"3.0", 3, 0, ""},
      {"2.40", 2, 40, ""},
      {"none", 2, 40, ""},
      {"broken", -1, -1, "cannot load " ZT_INTERFACE_MODULE_PATH ": it answered C_GetFunctionList with 0x5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offers);
    const ModuleOffers offers(c.offers);
    const LoadedModule module = LoadedModule::Load(ZT_INTERFACE_MODULE_PATH);
    EXPECT_EQ(module.Error(), c.error);
    if (c.major < 0) {
      EXPECT_FALSE(module);
      continue;
    }
    ASSERT_TRUE(module);
    EXPECT_EQ(module.Functions()->version.major, c.major);
    EXPECT_EQ(module.Functions()->version.minor, c.minor);
  }
}

TEST(LoadedModule, AMovedModuleKeepsTheLibraryAndTheSourceIsEmpty) {
  LoadedModule first = LoadedModule::Load(ZT_SOFTTOKEN_PATH);
  ASSERT_TRUE(first);
  CK_FUNCTION_LIST* table = first.Functions();
  const LoadedModule second = std::move(first);
  EXPECT_EQ(second.Functions(), table);
  EXPECT_NE(second.Symbol("C_Initialize"), nullptr);
  // A moved-from module is empty, by design.
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_FALSE(first);
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_EQ(first.Symbol("C_Initialize"), nullptr);
}

// The stand-in module is not marked nodelete, so RTLD_NOLOAD tells whether it is mapped.
bool Mapped(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(LoadedModule, TheLibraryIsClosedWithTheModule) {
  ASSERT_FALSE(Mapped(ZT_INTERFACE_MODULE_PATH));
  {
    const LoadedModule module = LoadedModule::Load(ZT_INTERFACE_MODULE_PATH);
    ASSERT_TRUE(module);
    EXPECT_TRUE(Mapped(ZT_INTERFACE_MODULE_PATH));
  }
  EXPECT_FALSE(Mapped(ZT_INTERFACE_MODULE_PATH));
}

TEST(LoadedModule, AModuleKeptLoadedStaysMappedAfterTheObjectGoes) {
  // A copy of its own, so that the module kept loaded here leaves the other tests' alone.
  char folder[] = "/tmp/zt-loader-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path copy = std::filesystem::path(folder) / "libkept.so";
  std::filesystem::copy_file(ZT_INTERFACE_MODULE_PATH, copy);
  {
    LoadedModule module = LoadedModule::Load(copy);
    ASSERT_TRUE(module) << module.Error();
    module.KeepLoaded();
    EXPECT_NE(module.Functions(), nullptr);
  }
  EXPECT_TRUE(Mapped(copy));
  std::filesystem::remove_all(folder);
}

TEST(PaddedLabel, IsCutOrBlankPaddedToTheWidth) {
  const struct {
    const char* label;
    std::size_t width;
    std::string padded;
  } cases[] = {
      {"", 32, std::string(32, ' ')},
      {"token", 32, "token" + std::string(27, ' ')},
      {"exactly thirty-two bytes long!!!", 32, "exactly thirty-two bytes long!!!"},
      {"a label longer than thirty-two bytes", 32, "a label longer than thirty-two b"},
      {"abc", 5, "abc  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaddedLabel(c.label, c.width), c.padded) << c.label;
  }
  EXPECT_EQ(PaddedLabel("x").size(), kTokenLabelSize);
}

}  // namespace
}  // namespace zt::loader

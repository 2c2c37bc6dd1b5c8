// The order in which a module given by name is looked for.
#include "platform/module_candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt::platform {
namespace {

const std::string kSystem = ZT_SYSTEM_MODULE_DIR;

struct CandidatesCase {
  const char* label;
  std::string name;
  std::string libraryDirectory;
  std::vector<std::string> expected;
};

void PrintTo(const CandidatesCase& c, std::ostream* out) { *out << c.label; }

class ModuleCandidatesTest : public testing::TestWithParam<CandidatesCase> {};

TEST_P(ModuleCandidatesTest, AreTriedInThisOrder) {
  EXPECT_EQ(ModuleCandidates(GetParam().name, GetParam().libraryDirectory), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, ModuleCandidatesTest,
    testing::Values(CandidatesCase{"BesideTheLibraryThenItsModuleFolderThenTheSystemThenTheLoader",
                                   "libztpkcs11.so",
                                   "/opt/zt/lib/",
                                   {"/opt/zt/lib/libztpkcs11.so", "/opt/zt/lib/pkcs11/libztpkcs11.so",
                                    kSystem + "/libztpkcs11.so", "libztpkcs11.so"}},
                    CandidatesCase{"ASystemInstallTriesTheModuleFolderOnce",
                                   "libztpkcs11.so",
                                   kSystem.substr(0, kSystem.rfind('/') + 1),
                                   {kSystem.substr(0, kSystem.rfind('/') + 1) + "libztpkcs11.so",
                                    kSystem + "/libztpkcs11.so", "libztpkcs11.so"}},
                    CandidatesCase{"UnknownLibraryFolder", "other.so", "", {kSystem + "/other.so", "other.so"}},
                    CandidatesCase{"APathIsTakenAsItIs", "./lib/other.so", "/opt/zt/lib/", {"./lib/other.so"}},
                    CandidatesCase{"AnAbsolutePathIsTakenAsItIs", "/x/y.so", "/opt/zt/lib/", {"/x/y.so"}}),
    [](const testing::TestParamInfo<CandidatesCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zt::platform

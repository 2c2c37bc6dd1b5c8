// Which key algorithms zt's token list names for a mechanism list: key-pair generation
// and a signature mechanism (hashing or raw) of the algorithm.
#include "key_algorithms.h"

#include <gtest/gtest.h>
#include <p11-kit/pkcs11x.h>

#include <vector>

namespace zt::tool {
namespace {

TEST(KeyAlgorithmsAllowed, NeedGenerationAndASignature) {
  const struct {
    const char* what;
    std::vector<CK_MECHANISM_TYPE> mechanisms;
    const char* expected;
  } cases[] = {
      {"nothing", {}, "none"},
      {"the software token's list",
       {CKM_GOSTR3410_KEY_PAIR_GEN, CKM_GOSTR3410, CKM_GOSTR3410_WITH_GOSTR3411, CKM_GOSTR3411,
        CKM_GOSTR3410_512_KEY_PAIR_GEN, CKM_GOSTR3410_512, CKM_GOSTR3410_WITH_GOSTR3411_2012_256,
        CKM_GOSTR3410_WITH_GOSTR3411_2012_512, CKM_GOSTR3411_2012_256, CKM_GOSTR3411_2012_512},
       "gost2001, gost2012-256, gost2012-512"},
      {"2001 only", {CKM_GOSTR3410_KEY_PAIR_GEN, CKM_GOSTR3410_WITH_GOSTR3411, CKM_GOSTR3411}, "gost2001"},
      {"the raw signature serves every 256-bit key",
       {CKM_GOSTR3410, CKM_GOSTR3410_KEY_PAIR_GEN},
       "gost2001, gost2012-256"},
      {"512 without generation", {CKM_GOSTR3410_512, CKM_GOSTR3410_WITH_GOSTR3411_2012_512}, "none"},
      {"512 generation without a signature", {CKM_GOSTR3410_512_KEY_PAIR_GEN, CKM_GOSTR3411_2012_512}, "none"},
      {"RSA", {CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyAlgorithmsAllowed(c.mechanisms), c.expected) << c.what;
}

}  // namespace
}  // namespace zt::tool

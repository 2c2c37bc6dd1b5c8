// Attribute templates keep each value in its exact PKCS#11 type and at a fixed address,
// and key pairs made without labels carry none.
#include "token/attribute_template.h"

#include <gtest/gtest.h>

#include <cstring>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "token/container_operations.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

TEST(AttributeTemplateTest, ValuesKeepTheirTypesSizesAndAddresses) {
  AttributeTemplate attributes;
  const std::string text = "container";
  constexpr CK_ULONG kCount = 300;  // enough to make every container grow several times
  for (CK_ULONG i = 0; i < kCount; ++i) {
    attributes.AddBool(CKA_TOKEN, CK_TRUE);
    attributes.AddUlong(CKA_CLASS, i);
    attributes.AddText(CKA_ID, text);
  }
  attributes.AddBytes(CKA_VALUE, nullptr, 0);
  ASSERT_EQ(attributes.Count(), 3 * kCount + 1);
  const CK_ATTRIBUTE* a = attributes.Attributes();
  for (CK_ULONG i = 0; i < kCount; ++i) {
    const CK_ATTRIBUTE* group = a + 3 * i;
    EXPECT_EQ(group[0].type, CKA_TOKEN);
    EXPECT_EQ(group[0].ulValueLen, 1u);
    EXPECT_EQ(*static_cast<const CK_BBOOL*>(group[0].pValue), CK_TRUE);
    EXPECT_EQ(group[1].ulValueLen, sizeof(CK_ULONG));
    EXPECT_EQ(*static_cast<const CK_ULONG*>(group[1].pValue), i);
    EXPECT_EQ(group[2].ulValueLen, text.size());
    EXPECT_EQ(std::memcmp(group[2].pValue, text.data(), text.size()), 0);
    EXPECT_NE(group[2].pValue, static_cast<const void*>(text.data()));  // a copy, owned by the template
  }
  EXPECT_EQ(a[3 * kCount].ulValueLen, 0u);
}

TEST(AttributeTemplateTest, KeysGeneratedWithoutLabelsHaveNone) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  ZtSession& session = Host()->GetSlots().front()->GetToken().GetSession();
  session.SetMode(CKU_USER);
  CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
  CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
  GenerateKeys(session, "private", "public", nullptr, nullptr, &publicKey, &privateKey);
  session.LogOut();
  TokenView token;
  std::vector<TokenObject> privateKeys = token.Objects(CKO_PRIVATE_KEY, "private");
  std::vector<TokenObject> publicKeys = token.Objects(CKO_PUBLIC_KEY, "public");
  ASSERT_EQ(privateKeys.size(), 1u);
  ASSERT_EQ(publicKeys.size(), 1u);
  EXPECT_EQ(privateKeys[0].handle, privateKey);
  EXPECT_EQ(publicKeys[0].handle, publicKey);
  EXPECT_EQ(privateKeys[0].label, "");
  EXPECT_EQ(publicKeys[0].label, "");
}

}  // namespace
}  // namespace zt::test

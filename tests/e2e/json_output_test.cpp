// What scripts read: --json of token list and dump, parsed by a JSON parser, and the
// dump's CK_ULONG attributes as numbers.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

TEST_F(ZtTest, TokenListJsonDescribesEverySlot) {
  const ToolResult result = Zt({"token", "list", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(CheckJson(store_->Directory(), result.out,
                      "len(v) == 2 and v[0]['token']['label'] == 'ztcore test token' and "
                      "v[0]['token']['initialised'] and 'token initialised' in v[0]['token']['flags'] and "
                      "v[0]['token']['min_pin_length'] == 4 and not v[1]['token']['initialised'] and "
                      "isinstance(v[0]['slot'], int)"),
            "")
      << result.out;
}

TEST_F(ZtTest, DumpJsonHoldsTheObjectsAndTheirAttributes) {
  ASSERT_EQ(Zt({"container", "create", "dumped"}).exitStatus, 0);
  const ToolResult result = Zt({"dump", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(CheckJson(store_->Directory(), result.out,
                      "sorted(o['class'] for o in v) == ['CKO_PRIVATE_KEY', 'CKO_PUBLIC_KEY'] and "
                      "all({'type': 'CKA_ID', 'value': '64756d706564'} in o['attributes'] for o in v)"),
            "")
      << result.out;
}

TEST_F(ZtTest, DumpPrintsCkUlongAttributesAsNumbers) {
  ASSERT_EQ(Zt({"container", "create", "c"}).exitStatus, 0);
  const ToolResult result = Zt({"dump"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("Attribute: CKA_KEY_GEN_MECHANISM Value: 0x00001200\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("0012000000000000"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace zt::test

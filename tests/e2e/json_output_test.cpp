// What scripts read: --json of token list and dump, parsed by a JSON parser, and the
// dump's CK_ULONG attributes as numbers.
#include <ostream>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

// Runs zt with --json and hands the output to CheckJson, so the tests judge parsed values and not
// the layout of the text. Slots are tested for types, labels and flags, and key algorithms are
// compared with what the plain list says while the fault proxy hides mechanisms or fails the
// query. The dump tests first create a container, which gives the token one key pair to describe.
// The last test reads the plain dump instead.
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

struct KeyAlgorithmCase {
  const char* name;
  EnvironmentChanges faults;  // on the fault proxy in front of the software token
  const char* shown;          // by the plain list
  const char* json;           // the member key_algorithms, as a Python value
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const KeyAlgorithmCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtTokenListKeyAlgorithmsTest : public ZtTest, public ::testing::WithParamInterface<KeyAlgorithmCase> {};

TEST_P(ZtTokenListKeyAlgorithmsTest, JsonNamesWhatThePlainListShows) {
  EnvironmentChanges environment = GetParam().faults;
  environment["ZTFAULT_MODULE"] = SoftTokenPath();
  // Choosing the token by label leaves out the uninitialised slot, which is why the JSON check
  // below expects exactly one entry.
  const std::vector<std::string> list = {"--module", FaultProxyPath(), "token", "list", "--token", kTestTokenLabel};
  const ToolResult plain = Zt(list, environment);
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  // The trailing newline makes the match exact: "gost2001, gost2012-256" would otherwise also be
  // found in a line that goes on with gost2012-512.
  EXPECT_NE(plain.out.find(std::string("  key algorithms:     ") + GetParam().shown + "\n"), std::string::npos)
      << plain.out;
  std::vector<std::string> listJson = list;
  listJson.emplace_back("--json");
  const ToolResult json = Zt(listJson, environment);
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  // A list that could not be read must be null in JSON (None in Python), distinct from the empty
  // list of a token that offers no usable algorithm.
  EXPECT_EQ(CheckJson(store_->Directory(), json.out,
                      std::string("len(v) == 1 and v[0]['token']['key_algorithms'] == ") + GetParam().json),
            "")
      << json.out;
}

// CKM_GOSTR3410_KEY_PAIR_GEN 0x1200, CKM_GOSTR3410 0x1201, CKM_GOSTR3410_WITH_GOSTR3411
// 0x1202, CKM_GOSTR3410_512_KEY_PAIR_GEN 0xd4321005.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, ZtTokenListKeyAlgorithmsTest,
    ::testing::Values(
        KeyAlgorithmCase{
            "All", {}, "gost2001, gost2012-256, gost2012-512", "['gost2001', 'gost2012-256', 'gost2012-512']"},
        KeyAlgorithmCase{"No512BitKeys",
                         {{"ZTFAULT_HIDE_MECHANISMS", "0xd4321005"}},
                         "gost2001, gost2012-256",
                         "['gost2001', 'gost2012-256']"},
        // The raw signature alone still serves 2012-256 keys; 2001 keys need theirs.
        KeyAlgorithmCase{"No2001Signature",
                         {{"ZTFAULT_HIDE_MECHANISMS", "0x1201,0x1202"}},
                         "gost2012-256, gost2012-512",
                         "['gost2012-256', 'gost2012-512']"},
        KeyAlgorithmCase{"NoKeyGeneration", {{"ZTFAULT_HIDE_MECHANISMS", "0x1200,0xd4321005"}}, "none", "[]"},
        KeyAlgorithmCase{
            "UnreadableList", {{"ZTFAULT_FAIL", "C_GetMechanismList:1+:0x30"}}, "unreadable (error 0x30)", "None"}),
    CaseName());

TEST_F(ZtTest, DumpJsonHoldsTheObjectsAndTheirAttributes) {
  ASSERT_EQ(Zt({"container", "create", "dumped"}).exitStatus, 0);
  const ToolResult result = Zt({"dump", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // The classes are sorted first, so the test does not depend on the order in which the token
  // returns its objects. Both keys must carry the same CKA_ID.
  EXPECT_EQ(CheckJson(store_->Directory(), result.out,
                      "sorted(o['class'] for o in v) == ['CKO_PRIVATE_KEY', 'CKO_PUBLIC_KEY'] and "
                      "all({'type': 'CKA_ID', 'value': '64756d706564'} in o['attributes'] for o in v)"),
            "")
      << result.out;
}

// Booleans as JSON booleans, the dump's numbers as numbers, UNDEFINED as null, and the
// private key's CKA_LABEL, which the dump itself leaves out.
TEST_F(ZtTest, DumpJsonTypesTheValuesAndShowsThePrivateKeysLabel) {
  ASSERT_EQ(Zt({"container", "create", "typed"}).exitStatus, 0);
  const ToolResult result = Zt({"dump", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // The first line indexes the attributes by object class, which works because one container gives
  // one object of each class; a second container would overwrite entries. "is True" is stricter
  // than ==, since 1 == True holds in Python.
  const std::string attributes =
      "a = {o['class']: {x['type']: x['value'] for x in o['attributes']} for o in v}\n"
      "assert a['CKO_PUBLIC_KEY']['CKA_TOKEN'] is True and a['CKO_PUBLIC_KEY']['CKA_WRAP'] is False, a\n"
      "assert a['CKO_PRIVATE_KEY']['CKA_SENSITIVE'] is True and a['CKO_PRIVATE_KEY']['CKA_PRIVATE'] is True, a\n"
      "assert a['CKO_PRIVATE_KEY']['CKA_KEY_TYPE'] == 0x30 and a['CKO_PUBLIC_KEY']['CKA_CLASS'] == 2, a\n"
      "assert a['CKO_PUBLIC_KEY']['CKA_START_DATE'] is None, a\n"
      "assert isinstance(a['CKO_PRIVATE_KEY']['CKA_LABEL'], str) and len(a['CKO_PRIVATE_KEY']['CKA_LABEL']) > 0, a\n"
      "assert 'CKA_LABEL' in a['CKO_PUBLIC_KEY']";
  // CheckJson puts "assert " in front, so the script starts with "assert True", which leaves the
  // assignment to a on a line of its own. The final assert has no message and receives the ", v"
  // that CheckJson appends.
  EXPECT_EQ(CheckJson(store_->Directory(), result.out, "True\n" + attributes), "") << result.out;
}

TEST_F(ZtTest, DumpPrintsCkUlongAttributesAsNumbers) {
  ASSERT_EQ(Zt({"container", "create", "c"}).exitStatus, 0);
  const ToolResult result = Zt({"dump"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("Attribute: CKA_KEY_GEN_MECHANISM Value: 0x00001200\n"), std::string::npos) << result.out;
  // This is how 0x1200 looks when the 8 bytes of a little-endian CK_ULONG are printed in memory
  // order: 00 12, then six zero bytes. The number must not appear in that raw form.
  EXPECT_EQ(result.out.find("0012000000000000"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace zt::test

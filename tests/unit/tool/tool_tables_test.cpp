// The tool's lookup tables: sorted, without duplicates, complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>

#include "help_text.h"
#include "request_fields.h"
#include "subcommands.h"
#include "token_flags.h"

namespace zt::tool {
namespace {

template <typename Table, typename Key>
void ExpectStrictlySorted(const Table& table, Key key) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(key(table[i - 1]), key(table[i])) << "at " << i;
  }
}

TEST(ToolTables, RequestFieldsCoverEverySubjectMemberOnce) {
  const auto fields = RequestFields();
  ExpectStrictlySorted(fields, [](const auto& f) { return f.name; });
  ASSERT_EQ(fields.size(), 16u);  // the record's texts but the container name
  ZtCertRequest record{};
  std::set<const void*> members;  // where each field points into a record
  for (const auto& field : fields) {
    EXPECT_NE(field.member, &ZtCertRequest::containerName) << field.name;
    EXPECT_TRUE(members.insert(&(record.*field.member)).second) << field.name;
    EXPECT_EQ(FindRequestField(field.name), &field);
  }
  EXPECT_EQ(FindRequestField("region")->member, &ZtCertRequest::stateOrProvince);
  EXPECT_EQ(FindRequestField("unit")->member, &ZtCertRequest::organizationalUnit);
  EXPECT_EQ(FindRequestField("container"), nullptr);
  EXPECT_EQ(FindRequestField(""), nullptr);
}

TEST(ToolTables, RequestKindsMapToTheRecordKinds) {
  ExpectStrictlySorted(RequestKinds(), [](const auto& k) { return k.name; });
  EXPECT_EQ(RequestKinds().size(), 3u);
  EXPECT_EQ(FindRequestKind("organisation"), ZT_REQUEST_ORGANISATION);
  EXPECT_EQ(FindRequestKind("entrepreneur"), ZT_REQUEST_ENTREPRENEUR);
  EXPECT_EQ(FindRequestKind("person"), ZT_REQUEST_PERSON);
  EXPECT_EQ(FindRequestKind("organization"), ZT_REQUEST_ORGANISATION);  // the American spelling
  EXPECT_FALSE(FindRequestKind("company").has_value());
  EXPECT_FALSE(FindRequestKind("1").has_value());
}

TEST(ToolTables, SubcommandsAreSortedAndEachHasHelp) {
  ExpectStrictlySorted(Subcommands(), [](const auto& s) { return s.family; });
  ExpectStrictlySorted(HelpTopics(), [](const auto& t) { return t.topic; });
  std::set<std::string_view> topics;
  for (const auto& topic : HelpTopics()) {
    topics.insert(topic.topic);
    EXPECT_FALSE(topic.text.empty()) << topic.topic;
    EXPECT_EQ(topic.text.substr(0, 7), "Usage: ") << topic.topic;
  }
  EXPECT_TRUE(topics.count(""));
  for (const auto& subcommand : Subcommands()) {
    EXPECT_TRUE(topics.count(subcommand.family)) << subcommand.family;
    EXPECT_EQ(FindSubcommand(subcommand.family), &subcommand);
  }
  for (const char* action :
       {"token init", "token list", "container create", "request create", "cert get", "cert install"}) {
    EXPECT_TRUE(topics.count(action)) << action;
  }
  EXPECT_EQ(FindSubcommand("tokens"), nullptr);
}

TEST(ToolTables, FlagTablesHoldSingleBitsInAscendingOrder) {
  for (const auto table : {SlotFlagNames(), TokenFlagNames()}) {
    ExpectStrictlySorted(table, [](const auto& f) { return f.flag; });
    for (const auto& entry : table) EXPECT_EQ(std::popcount(entry.flag), 1) << entry.name;
  }
  EXPECT_EQ(TokenFlagNames().size(), 19u);
  EXPECT_EQ(SlotFlagNames().size(), 3u);
}

TEST(ToolTables, DescribeFlagsNamesKnownBitsAndTheRest) {
  EXPECT_EQ(DescribeFlags(0, TokenFlagNames()), "none");
  EXPECT_EQ(DescribeFlags(CKF_TOKEN_INITIALIZED | CKF_RNG, TokenFlagNames()), "rng, token initialised");
  EXPECT_EQ(DescribeFlags(CKF_TOKEN_PRESENT | 0x80, SlotFlagNames()), "token present, other flags 0x80");
}

}  // namespace
}  // namespace zt::tool

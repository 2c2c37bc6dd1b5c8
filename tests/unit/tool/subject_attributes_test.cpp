// The subject attribute table and the way from a certificate's subject back to the
// request fields.
#include "subject_attributes.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <set>

#include "request_fields.h"
#include "tool_errors.h"

namespace zt::tool {
namespace {

TEST(ToolSubjectAttributes, TableIsSortedWithOneEntryPerOidAndEveryRequestField) {
  const auto attributes = SubjectAttributes();
  ASSERT_EQ(attributes.size(), 17u);
  std::set<std::string_view> fields;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(attributes[i - 1].oid, attributes[i].oid);
    }
    EXPECT_EQ(FindSubjectAttribute(attributes[i].oid), &attributes[i]);
    if (!attributes[i].field.empty()) {
      EXPECT_TRUE(fields.insert(attributes[i].field).second) << attributes[i].field;
    }
  }
  // Every field of zt request create has its attribute, and only those.
  for (const RequestField& field : RequestFields()) EXPECT_TRUE(fields.contains(field.name)) << field.name;
  EXPECT_EQ(fields.size(), RequestFields().size());
  EXPECT_EQ(FindSubjectAttribute("2.5.4.99"), nullptr);
}

TEST(ToolSubjectAttributes, SubjectMapsBackToTheRequestFields) {
  const auto fields = FieldsOfSubject({{"2.5.4.3", V_ASN1_UTF8STRING, "ООО Ромашка"},
                                       {std::string(kInnLeOid), V_ASN1_NUMERICSTRING, "7707083893"},
                                       {std::string(kKppOid), V_ASN1_UTF8STRING, "КПП=773601001"},
                                       {"2.5.4.8", V_ASN1_UTF8STRING, "77 г. Москва"}});
  EXPECT_EQ(
      fields,
      (std::map<std::string, std::string>{
          {"common-name", "ООО Ромашка"}, {"inn", "7707083893"}, {"kpp", "773601001"}, {"region", "77 г. Москва"}}));
}

TEST(ToolSubjectAttributes, AnAttributeOutsideTheTableOrTwiceIsNamed) {
  try {
    FieldsOfSubject({{"2.5.4.3", V_ASN1_UTF8STRING, "x"}, {"2.5.4.5", V_ASN1_PRINTABLESTRING, "123"}});
    ADD_FAILURE() << "no failure";
  } catch (const ToolFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("2.5.4.5"), std::string::npos) << failure.what();
  }
  EXPECT_THROW(FieldsOfSubject({{"2.5.4.11", V_ASN1_UTF8STRING, "a"}, {"2.5.4.11", V_ASN1_UTF8STRING, "b"}}),
               ToolFailure);
  EXPECT_THROW(FieldsOfSubject({{std::string(kInnOid), V_ASN1_NUMERICSTRING, "500100732259"},
                                {std::string(kInnLeOid), V_ASN1_NUMERICSTRING, "7707083893"}}),
               ToolFailure);
}

}  // namespace
}  // namespace zt::tool

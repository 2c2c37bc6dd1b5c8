// The texts handed to createCSR: the subject pairs and the extension pairs.
#include "request/request_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../common/every_field_request.h"
#include "request/zt_cert_request_data.h"
#include "runtime/allocation_registry.h"

namespace {

using namespace zt;
using zt::test::EveryField;
using Pair = std::pair<std::string, std::string>;
using Pairs = std::vector<Pair>;

Pairs ReadPairs(CK_CHAR_PTR* texts, CK_ULONG count) {
  EXPECT_EQ(count % 2, 0u);
  Pairs pairs;
  for (CK_ULONG i = 0; i + 1 < count; i += 2) {
    pairs.emplace_back(reinterpret_cast<const char*>(texts[i]), reinterpret_cast<const char*>(texts[i + 1]));
  }
  return pairs;
}

struct SubjectCase {
  uint32_t kind;
  Pairs expected;
};

TEST(RequestSubject, HoldsTheIncludedFieldsInFieldOrderWithPrefixedUtf8Values) {
  const Pair ogrnip{"1.2.643.100.5", "NUMERICSTRING:304500116000157"};
  const Pair snils{"1.2.643.100.3", "NUMERICSTRING:11223344595"};
  const Pair given{"2.5.4.42", "Иван Иванович"};
  const Pair surname{"2.5.4.4", "Иванов"};
  const Pair common{"2.5.4.3", "ООО \"Ромашка\""};
  const Pair locality{"2.5.4.7", "Москва"};
  const Pair state{"2.5.4.8", "77 г. Москва"};
  const Pair country{"2.5.4.6", "RU"};
  const Pair email{"1.2.840.113549.1.9.1", "info@romashka.ru"};
  const Pair inn{"1.2.643.3.131.1.1", "NUMERICSTRING:007707083893"};
  const Pair ogrn{"1.2.643.100.1", "NUMERICSTRING:1027700132195"};
  const Pair unit{"2.5.4.11", "Бухгалтерия"};
  const Pair organization{"2.5.4.10", "ООО \"Ромашка\""};
  const Pair title{"2.5.4.12", "Генеральный директор"};
  const Pair street{"2.5.4.9", "ул. Ленина, д. 1"};
  const Pair kpp{"1.2.840.113549.1.9.2", "КПП=773601001"};
  const Pairs organisation{snils, given, surname, common,       locality, state,  country, email,
                           inn,   ogrn,  unit,    organization, title,    street, kpp};
  const SubjectCase cases[] = {
      {1, organisation},
      {4, organisation},
      {2, {ogrnip, snils, given, surname, common, locality, state, country, email, inn, street}},
      {3, {snils, given, surname, common, locality, state, country, email, inn, street}},
  };
  for (const SubjectCase& c : cases) {
    SCOPED_TRACE(c.kind);
    ZtCertRequestData data(EveryField(c.kind));
    std::size_t before = RegistryEntryCount();
    {
      ZtRequestSubject subject(data);
      EXPECT_EQ(ReadPairs(subject.Texts(), subject.Count()), c.expected);
      EXPECT_EQ(RegistryEntryCount(), before + 1 + c.expected.size());  // the array and each value
      EXPECT_EQ(RegistryTagOf(subject.Texts()).value_or("").rfind("mem#ZtSession::CreateCertificateRequest_", 0), 0u);
    }
    EXPECT_EQ(RegistryEntryCount(), before);
  }
}

TEST(RequestSubject, IsEmptyForARecordWithoutValues) {
  ZtCertRequest record{};
  record.kind = 1;
  record.surname = u"";
  ZtCertRequestData data(record);
  ZtRequestSubject subject(data);
  EXPECT_EQ(subject.Count(), 0u);
  EXPECT_NE(subject.Texts(), nullptr);
}

// The signing tool's UTF-8 text written out byte by byte, independently of the library.
std::string ExpectedSigningToolValue() {
  const std::string text = "СКЗИ \"Ламирен\" в составе изделия \"Zetora ГОСТ\"";
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : text) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0f];
  }
  char length[3];
  std::snprintf(length, sizeof length, "%02zx", text.size());
  return "DER:0c" + std::string(length) + hex;
}

TEST(RequestExtensions, AreTheFixedFourAndTheAltNameOnlyWithAnAddress) {
  const Pairs fixed{
      {"certificatePolicies", "1.2.643.100.113.1"},
      {"1.2.643.100.111", ExpectedSigningToolValue()},
      {"extendedKeyUsage", "1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4,1.2.643.5.1.28.2"},
      {"keyUsage", "digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment"},
  };
  Pairs withAltName = fixed;
  withAltName.emplace_back("subjectAltName", "email:info@romashka.ru");

  ZtCertRequest record = EveryField(3);
  ZtCertRequestData withAddress(record);
  record.email = u"";
  ZtCertRequestData withoutAddress(record);

  std::size_t before = RegistryEntryCount();
  {
    ZtRequestExtensions extensions(withAddress);
    EXPECT_EQ(extensions.Count(), 10u);
    EXPECT_EQ(ReadPairs(extensions.Texts(), extensions.Count()), withAltName);
  }
  {
    ZtRequestExtensions extensions(withoutAddress);
    EXPECT_EQ(extensions.Count(), 8u);
    EXPECT_EQ(ReadPairs(extensions.Texts(), extensions.Count()), fixed);
  }
  EXPECT_EQ(RegistryEntryCount(), before);
  EXPECT_EQ(ExpectedSigningToolValue().substr(0, 8), "DER:0c4c");  // 76 bytes of UTF-8
}

TEST(RequestExtensions, CarryTheLongestAddressWhole) {
  std::u16string address = u"a@" + std::u16string(247, u'b');
  ZtCertRequest record = EveryField(1);
  record.email = address.c_str();
  ZtCertRequestData data(record);
  ZtRequestExtensions extensions(data);
  ASSERT_EQ(extensions.Count(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(extensions.Texts()[9])), "email:a@" + std::string(247, 'b'));
}

}  // namespace

// The request data: its tables, the levels each kind sets, the rejected kinds and
// e-mail addresses, absent texts, and the prefixed values.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "request/request_fields.h"
#include "request/zt_cert_request_data.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace {

using namespace zt;
using F = ZtRequestField;

constexpr char kLabel[] = "RequestDataTest_ZtCertRequestData";

// Every text member filled with a value of its own.
ZtCertRequest FullRecord(uint32_t kind) {
  ZtCertRequest record{};
  record.kind = kind;
  for (const ZtFieldDescription& description : FieldDescriptions()) record.*description.member = u"value";
  record.email = u"user@example.ru";
  return record;
}

// Runs the body, expects a ZtException record with the code and a tag made from the label,
// and releases the record.
template <typename Body>
void ExpectFailure(Body body, uint32_t code, const std::string& label) {
  SetLastErrorCode(0);
  std::size_t before = RegistryEntryCount();
  try {
    body();
    ADD_FAILURE() << "no failure";
  } catch (ZtException* record) {
    EXPECT_EQ(record->code, code);
    EXPECT_EQ(RegistryTagOf(record).value_or("").rfind("mem#" + label + "#", 0), 0u) << *RegistryTagOf(record);
    EXPECT_EQ(RegistryEntryCount(), before + 1);  // the record and nothing else
    DeleteException(record);
  }
  EXPECT_EQ(LastErrorCode(), code);
  EXPECT_EQ(RegistryEntryCount(), before);
}

TEST(RequestTables, FieldTableFollowsTheRecordWithDistinctDottedOids) {
  auto fields = FieldDescriptions();
  std::set<std::string> oids;
  std::ptrdiff_t previousOffset = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(FieldIndex(fields[i].field), i);
    ZtCertRequest record{};
    auto offset = reinterpret_cast<const char*>(&(record.*fields[i].member)) - reinterpret_cast<const char*>(&record);
    EXPECT_GT(offset, previousOffset) << "field " << i << " out of the record's order";
    previousOffset = offset;
    if (fields[i].field == F::kContainerName) {
      EXPECT_EQ(fields[i].oid, nullptr);
      continue;
    }
    ASSERT_NE(fields[i].oid, nullptr);
    std::string oid = fields[i].oid;
    EXPECT_EQ(oid.find_first_not_of("0123456789."), std::string::npos) << oid;
    EXPECT_TRUE(oids.insert(oid).second) << "duplicate " << oid;
  }
  EXPECT_EQ(oids.size(), kRequestFieldCount - 1);
  EXPECT_EQ(offsetof(ZtCertRequest, containerName), sizeof(void*));  // kind, padded, then the texts
  EXPECT_EQ(sizeof(ZtCertRequest), (kRequestFieldCount + 1) * sizeof(void*));
}

TEST(RequestTables, KindTableHoldsTheLevelOfEachFieldPerKindInFieldOrder) {
  constexpr int32_t kIn = kLevelIncluded;
  constexpr int32_t kOpt = kLevelOptional;
  constexpr int32_t kOut = kLevelExcluded;
  // field, organisation (kinds 1 and 4), entrepreneur, person
  const ZtKindLevels expected[] = {
      {F::kOgrnip, kOut, kOpt, kOut},      {F::kOgrn, kIn, kOut, kOut},  {F::kOrganizationalUnit, kOpt, kOut, kOut},
      {F::kOrganization, kIn, kOut, kOut}, {F::kTitle, kIn, kOut, kOut}, {F::kStreet, kIn, kOpt, kOpt},
      {F::kKpp, kOpt, kOut, kOut},
  };
  auto rows = KindLevels();
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(FieldIndex(rows[i - 1].field), FieldIndex(rows[i].field));
    }
    EXPECT_EQ(rows[i].field, expected[i].field) << "row " << i;
    EXPECT_EQ(rows[i].organisation, expected[i].organisation) << "row " << i;
    EXPECT_EQ(rows[i].entrepreneur, expected[i].entrepreneur) << "row " << i;
    EXPECT_EQ(rows[i].person, expected[i].person) << "row " << i;
  }
}

// Levels in field order: containerName, ogrnip, snils, givenName, surname, commonName, locality,
// stateOrProvince, country, email, inn, ogrn, organizationalUnit, organization, title, street, kpp.
struct KindCase {
  uint32_t kind;
  std::array<int32_t, kRequestFieldCount> levels;
};

class RequestKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(RequestKinds, SetTheirLevelsAndLetOnlyAllowedFieldsIntoTheSubject) {
  const KindCase& c = GetParam();
  ZtCertRequestData data(FullRecord(c.kind));
  EXPECT_EQ(data.Kind(), c.kind);
  for (std::size_t i = 0; i < kRequestFieldCount; ++i) {
    auto field = static_cast<F>(i);
    EXPECT_EQ(data.FieldTable()[i].level, c.levels[i]) << "field " << i;
    EXPECT_EQ(data.FieldTable()[i].oid, FieldDescriptions()[i].oid);
    bool expected = field != F::kContainerName && c.levels[i] != kLevelExcluded;
    EXPECT_EQ(data.EntersSubject(field), expected) << "field " << i;
  }
}

std::string KindName(const ::testing::TestParamInfo<KindCase>& kindCase) {
  return "Kind" + std::to_string(kindCase.param.kind);
}

constexpr std::array<int32_t, kRequestFieldCount> kOrganisationLevels{1, 3, 1, 1, 1, 1, 1, 1, 1,
                                                                      2, 1, 1, 2, 1, 1, 1, 2};
INSTANTIATE_TEST_SUITE_P(AllKinds, RequestKinds,
                         ::testing::Values(KindCase{1, kOrganisationLevels},
                                           KindCase{2, {1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 3, 3, 3, 3, 2, 3}},
                                           KindCase{3, {1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 1, 3, 3, 3, 3, 2, 3}},
                                           KindCase{4, kOrganisationLevels}),
                         KindName);

TEST(RequestData, RejectsKindsOutsideOneToFourWithoutRegisteringAnything) {
  for (uint32_t kind : {0u, 5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    ExpectFailure([&] { NewRequestData(FullRecord(kind), kLabel); }, LIBR_ARGUMENTS_BAD,
                  "ZtCertRequestData::FillMap_ZtException");
  }
}

TEST(RequestData, TreatsEmptyTextsAsAbsentAndAcceptsAnEmptyRecord) {
  ZtCertRequest nulls{};
  ZtCertRequest empties{};
  for (const ZtFieldDescription& description : FieldDescriptions()) empties.*description.member = u"";
  for (uint32_t kind = 1; kind <= 4; ++kind) {
    nulls.kind = empties.kind = kind;
    ZtCertRequestData fromNulls(nulls);
    ZtCertRequestData fromEmpties(empties);
    for (std::size_t i = 0; i < kRequestFieldCount; ++i) {
      auto field = static_cast<F>(i);
      EXPECT_EQ(fromEmpties.Text(field), nullptr);
      EXPECT_FALSE(fromNulls.EntersSubject(field));
      EXPECT_FALSE(fromEmpties.EntersSubject(field));
      EXPECT_EQ(fromNulls.FieldTable()[i].level, fromEmpties.FieldTable()[i].level);
    }
  }
}

TEST(RequestData, RefersToTheCallersStrings) {
  ZtCertRequest record = FullRecord(1);
  const char16_t* surname = u"Иванов";
  record.surname = surname;
  ZtCertRequestData data(record);
  EXPECT_EQ(data.Text(F::kSurname), surname);
}

TEST(RequestData, IsTrackedUnderTheCallersLabel) {
  std::size_t before = RegistryEntryCount();
  ZtCertRequestData* data = NewRequestData(FullRecord(2), kLabel).release();
  EXPECT_EQ(RegistryTagOf(data).value_or("").rfind(std::string("mem#") + kLabel + "#", 0), 0u);
  DeleteRequestData(data);
  DeleteRequestData(nullptr);
  EXPECT_EQ(RegistryEntryCount(), before);
}

struct ValueCase {
  F field;
  const char16_t* value;
  const char16_t* expected;
};

TEST(RequestDataGetValue, PutsTheFieldsPrefixBeforeTheValue) {
  const ValueCase cases[] = {
      {F::kInn, u"7707083893", u"NUMERICSTRING:7707083893"},
      {F::kOgrn, u"1027700132195", u"NUMERICSTRING:1027700132195"},
      {F::kOgrnip, u"304500116000157", u"NUMERICSTRING:304500116000157"},
      {F::kSnils, u"11223344595", u"NUMERICSTRING:11223344595"},
      {F::kKpp, u"773601001", u"КПП=773601001"},
      {F::kSurname, u"Иванов", u"Иванов"},
      {F::kEmail, u"user@example.ru", u"user@example.ru"},
      {F::kContainerName, u"контейнер", u"контейнер"},
  };
  for (const ValueCase& c : cases) {
    ZtCertRequest record = FullRecord(1);
    record.*FieldDescriptions()[FieldIndex(c.field)].member = c.value;
    ZtCertRequestData data(record);
    std::size_t before = RegistryEntryCount();
    {
      TrackedArray<char16_t> value = data.GetValue(c.field);
      EXPECT_EQ(std::u16string(value.get()), std::u16string(c.expected));
      EXPECT_EQ(RegistryTagOf(value.get()).value_or("").rfind("mem#ZtCertRequestData::GetValue_size_t_ZtException#", 0),
                0u);
    }
    EXPECT_EQ(RegistryEntryCount(), before);
  }
}

TEST(RequestDataGetValue, RefusesAFieldOutsideTheTable) {
  ZtCertRequestData data(FullRecord(1));
  ExpectFailure([&] { data.GetValue(static_cast<F>(kRequestFieldCount)); }, LIBR_ARGUMENTS_BAD,
                "ZtCertRequestData::GetValue_size_t_ZtException");
}

struct EmailCase {
  std::u16string address;
  bool usable;
};

TEST(RequestDataEmail, AcceptsOnlyAddressesARequestCarriesUnchanged) {
  const EmailCase cases[] = {
      {u"user@example.ru", true},
      {u"first.last+tag@sub.example.com", true},
      {u"a@" + std::u16string(247, u'b'), true},   // 249 characters
      {u"a@" + std::u16string(248, u'b'), false},  // 250: would be cut
      {u"пользователь@пример.рф", false},
      {u"user@пример.рф", false},
      {u"user@example.ru,DNS:attacker.example", false},
      {u"user name@example.ru", false},
      {u"user@example.ru\n", false},
      {u"copy", false},
      {u"move", false},
  };
  for (const EmailCase& c : cases) {
    ZtCertRequest record = FullRecord(3);
    record.email = c.address.c_str();
    if (c.usable) {
      ZtCertRequestData data(record);
      EXPECT_TRUE(data.EntersSubject(F::kEmail));
    } else {
      ExpectFailure([&] { NewRequestData(record, kLabel); }, LIBR_ARGUMENTS_BAD,
                    "ZtCertRequestData::CheckValid_ZtException");
    }
  }
}

}  // namespace

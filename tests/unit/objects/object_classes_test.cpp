// The class tree: records per class, walk order, promotion and deep copies.
#include "objects/object_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "record_values.h"

namespace {

using namespace zt;
using zt::test::SetValue;
using zt::test::Ulong;
using zt::test::ValueOf;

std::vector<CK_ATTRIBUTE_TYPE> TypesOf(const ZtObject& object) {
  std::vector<CK_ATTRIBUTE_TYPE> types;
  for (const auto& [type, record] : object.Attributes()) types.push_back(type);
  return types;
}

struct ClassCase {
  const char* name;
  std::size_t records;
  std::function<ZtObject*(const ZtObject&)> make;
};

template <typename C>
std::function<ZtObject*(const ZtObject&)> Maker() {
  return [](const ZtObject& source) -> ZtObject* { return NewTracked<C>("test_object", source).release(); };
}

TEST(ClassTree, EachClassBuiltFromAPlainObjectHoldsItsDeclaredRecordsAllEmptyButTheClass) {
  const ClassCase cases[] = {
      {"ZtObject", 1, Maker<ZtObject>()},
      {"ZtKey", 9, Maker<ZtKey>()},
      {"ZtPublicKey", 20, Maker<ZtPublicKey>()},
      {"ZtPrivateKey", 25, Maker<ZtPrivateKey>()},
      {"ZtSecretKey", 26, Maker<ZtSecretKey>()},
      {"ZtDomainParameters", 3, Maker<ZtDomainParameters>()},
      {"ZtData", 6, Maker<ZtData>()},
      {"ZtCertificate", 9, Maker<ZtCertificate>()},
      {"ZtX509PKCertificate", 18, Maker<ZtX509PKCertificate>()},
      {"ZtX509ACertificate", 14, Maker<ZtX509ACertificate>()},
      {"ZtWTLSCertificate", 15, Maker<ZtWTLSCertificate>()},
  };
  std::size_t registered = RegistryEntryCount();
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackedObject<ZtObject> plain(NewTracked<ZtObject>("test_plain"));
    SetValue(*plain, CKA_CLASS, Ulong(CKO_DATA));
    TrackedObject<ZtObject> object(c.make(*plain));
    EXPECT_EQ(object->Attributes().size(), c.records);
    // Every declared type has its record, every record is tracked, only the class has a value.
    for (CK_ATTRIBUTE_TYPE type : object->DeclaredTypes()) EXPECT_NE(object->FindAttribute(type), nullptr);
    for (const auto& [type, record] : object->Attributes()) {
      EXPECT_EQ(record->type, type);
      EXPECT_EQ(record->hasValue, type == CKA_CLASS ? 1u : 0u) << std::hex << type;
      EXPECT_TRUE(RegistryTagOf(record).has_value());
    }
    EXPECT_EQ(ValueOf(*object->FindAttribute(CKA_CLASS)), Ulong(CKO_DATA));
  }
  EXPECT_EQ(RegistryEntryCount(), registered);
}

TEST(ZtObject, APlainObjectHasOneValuelessClassRecordTrackedUnderTheInitLabel) {
  TrackedObject<ZtObject> plain(NewTracked<ZtObject>("test_plain"));
  ASSERT_EQ(plain->Attributes().size(), 1u);
  const ZtAttribute* record = plain->FindAttribute(CKA_CLASS);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pValue, nullptr);
  EXPECT_EQ(record->ulValueLen, 0u);
  EXPECT_EQ(record->hasValue, 0u);
  EXPECT_EQ(RegistryTagOf(record)->rfind("mem#ZtObject::Init_ZtAttribute#", 0), 0u);
}

TEST(ZtPrivateKey, WalksItsRecordsInAscendingCodeOrder) {
  TrackedObject<ZtObject> plain(NewTracked<ZtObject>("test_plain"));
  SetValue(*plain, CKA_CLASS, Ulong(CKO_PRIVATE_KEY));
  ZtPrivateKey key(*plain);
  std::vector<CK_ATTRIBUTE_TYPE> types = TypesOf(key);
  ASSERT_EQ(types.size(), 25u);
  EXPECT_EQ(std::vector<CK_ATTRIBUTE_TYPE>(types.begin(), types.begin() + 4),
            (std::vector<CK_ATTRIBUTE_TYPE>{CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_KEY_TYPE}));
  EXPECT_EQ(std::vector<CK_ATTRIBUTE_TYPE>(types.end() - 2, types.end()),
            (std::vector<CK_ATTRIBUTE_TYPE>{CKA_UNWRAP_TEMPLATE, CKA_ALLOWED_MECHANISMS}));
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
}

TEST(Promotion, KeepsEveryRecordAndValueOfTheSourceAndLeavesTheSourceAlone) {
  TrackedObject<ZtObject> plain(NewTracked<ZtObject>("test_plain"));
  SetValue(*plain, CKA_CLASS, Ulong(CKO_CERTIFICATE));
  ZtCertificate certificate(*plain);
  SetValue(certificate, CKA_CERTIFICATE_TYPE, Ulong(CKC_X_509));
  SetValue(certificate, CKA_LABEL, {'c', 'e', 'r', 't'});
  ZtX509PKCertificate x509(certificate);

  EXPECT_EQ(x509.Attributes().size(), 18u);
  // The declaration of CKA_CERTIFICATE_TYPE found the copied record: one record, value kept.
  EXPECT_EQ(ValueOf(*x509.FindAttribute(CKA_CERTIFICATE_TYPE)), Ulong(CKC_X_509));
  EXPECT_EQ(ValueOf(*x509.FindAttribute(CKA_LABEL)), (std::vector<uint8_t>{'c', 'e', 'r', 't'}));
  EXPECT_EQ(x509.FindAttribute(CKA_VALUE)->hasValue, 0u);
  EXPECT_EQ(certificate.Attributes().size(), 9u);
  EXPECT_EQ(certificate.FindAttribute(CKA_VALUE), nullptr);
}

TEST(Promotion, NeverDropsARecordTheTargetClassDoesNotDeclare) {
  TrackedObject<ZtObject> plain(NewTracked<ZtObject>("test_plain"));
  SetValue(*plain, CKA_CLASS, Ulong(CKO_DATA));
  ZtKey key(*plain);
  SetValue(key, CKA_KEY_TYPE, Ulong(CKK_GOSTR3410));
  ZtData data(key);
  EXPECT_EQ(data.Attributes().size(), 9u + 5u);  // the key's records plus the five data types
  EXPECT_EQ(ValueOf(*data.FindAttribute(CKA_KEY_TYPE)), Ulong(CKK_GOSTR3410));
  EXPECT_EQ(data.FindAttribute(CKA_ID)->hasValue, 0u);
}

TEST(CopyAttributes, GivesTheCopyItsOwnValueBlocks) {
  TrackedObject<ZtObject> source(NewTracked<ZtObject>("test_plain"));
  SetValue(*source, CKA_CLASS, {0x03, 0x00, 0x00, 0x00});
  auto copy = std::make_unique<ZtObject>(*source);
  ZtAttribute* original = source->FindAttribute(CKA_CLASS);
  ZtAttribute* copied = copy->FindAttribute(CKA_CLASS);
  ASSERT_NE(copied->pValue, original->pValue);
  EXPECT_EQ(copied->ulValueLen, 4u);
  EXPECT_EQ(copied->hasValue, 1u);
  EXPECT_EQ(RegistryTagOf(copied->pValue)->rfind("mem#ZtObject::CopyAttributes_ZtObject&_BYTE#", 0), 0u);

  static_cast<uint8_t*>(original->pValue)[0] = 0x07;
  EXPECT_EQ(ValueOf(*copied), (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00}));
  source.reset();
  EXPECT_EQ(ValueOf(*copied), (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00}));
}

TEST(CopyAttributes, CopiesAZeroLengthValueAsAZeroLengthBlockWithItsFlag) {
  ZtObject source;
  SetValue(source, CKA_CLASS, {});
  ZtObject copy(source);  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
  const ZtAttribute* copied = copy.FindAttribute(CKA_CLASS);
  EXPECT_NE(copied->pValue, nullptr);
  EXPECT_TRUE(RegistryTagOf(copied->pValue).has_value());
  EXPECT_EQ(copied->ulValueLen, 0u);
  EXPECT_EQ(copied->hasValue, 1u);
}

TEST(CopyAttributes, AValuelessSourceRecordLeavesTheTargetValueAndMakesRecordsUnderItsLabel) {
  ZtObject target;
  SetValue(target, CKA_CLASS, Ulong(CKO_DATA));
  ZtData source(target);  // CKA_CLASS with a value, five records without
  ZtObject valueless;     // its CKA_CLASS record has no value
  target.CopyAttributes(source);
  target.CopyAttributes(valueless);
  EXPECT_EQ(target.Attributes().size(), 6u);
  EXPECT_EQ(ValueOf(*target.FindAttribute(CKA_CLASS)), Ulong(CKO_DATA));
  EXPECT_EQ(
      RegistryTagOf(target.FindAttribute(CKA_VALUE))->rfind("mem#ZtObject::CopyAttributes_ZtObject&_ZtAttribute#", 0),
      0u);
}

TEST(CopyAttributes, RepeatedCopiesReplaceValueBlocksWithoutLeaking) {
  ZtObject source;
  SetValue(source, CKA_CLASS, Ulong(CKO_SECRET_KEY));
  ZtObject target;
  std::size_t registered = RegistryEntryCount();
  target.CopyAttributes(source);
  std::size_t afterFirstCopy = RegistryEntryCount();
  target.CopyAttributes(source);
  target.CopyAttributes(target);
  EXPECT_EQ(afterFirstCopy, registered + 1);
  EXPECT_EQ(RegistryEntryCount(), afterFirstCopy);
  EXPECT_EQ(ValueOf(*target.FindAttribute(CKA_CLASS)), Ulong(CKO_SECRET_KEY));
}

TEST(ObjectRelease, RemovesEveryRecordAndValueBlockFromTheRegistry) {
  std::size_t registered = RegistryEntryCount();
  auto* plain = NewTracked<ZtObject>("test_plain").release();
  ZtObject* key = NewTracked<ZtSecretKey>("test_key", *plain).release();
  SetValue(*key, CKA_CHECK_VALUE, {9, 9, 9});
  SetValue(*key, CKA_ID, {1, 2, 3});
  EXPECT_EQ(RegistryEntryCount(), registered + 1 + 1 + 1 + 26 + 2);
  DeleteTracked(plain);
  DeleteTracked(key);  // through ZtObject*: the destructor is virtual
  EXPECT_EQ(RegistryEntryCount(), registered);
}

}  // namespace

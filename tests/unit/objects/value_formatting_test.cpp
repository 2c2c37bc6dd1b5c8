// Rendering of attribute values and the value type of each attribute in the dump.
#include "objects/value_formatting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/allocation_registry.h"

namespace {

using namespace zt;

struct ValueCase {
  std::vector<uint8_t> bytes;
  uint32_t type;
  const char* text;
};

std::string Render(const std::vector<uint8_t>& bytes, uint32_t type) {
  TrackedArray<char> text(GetAttributeValue(bytes.data(), bytes.size(), static_cast<ZtValueType>(type)));
  return text.get();
}

TEST(GetAttributeValue, RendersEachValueType) {
  const ValueCase cases[] = {
      {{0x01}, ValueTypeNumber, "0x00000001"},
      {{0x03, 0x00, 0x00, 0x00}, ValueTypeNumber, "0x00000003"},
      {{0x00, 0x04, 0x00, 0x00}, ValueTypeNumber, "0x00000400"},
      {{0xEF, 0xBE, 0xAD, 0xDE, 0x77, 0x66, 0x55, 0x44}, ValueTypeNumber, "0xDEADBEEF"},  // low 32 bits
      {{0xEF, 0xBE, 0xAD, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8, 9}, ValueTypeNumber, "0xDEADBEEF"},
      {{0x01}, ValueTypeAuto, "0x00000001"},
      {{0x12, 0x00, 0x00, 0x00}, ValueTypeAuto, "0x00000012"},
      {{0x68, 0x65, 0x6C, 0x6C, 0x6F}, ValueTypeAuto, "68656c6c6f"},
      {{0x00, 0xAB, 0xFF}, ValueTypeBytes, "00abff"},
      {{'n', 'o', 't', 'e'}, ValueTypeString, "note"},
      {{'a', 'b', 0x00, 'c'}, ValueTypeString, "ab"},
      {{0x00}, ValueTypeBool, "FALSE"},
      {{0x01}, ValueTypeBool, "TRUE"},
      {{0xFF}, ValueTypeBool, "TRUE"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, ValueTypeBool, "TRUE"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, ValueTypeBool, "FALSE"},  // only the first eight bytes count
      {{0x01}, 5, "UNDEFINED"},
      {{0x01, 0x02}, 7, "UNDEFINED"},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(Render(c.bytes, c.type), c.text) << "type " << c.type << ", " << c.bytes.size() << " bytes";
  }
}

TEST(GetAttributeValue, IsUndefinedWithoutAValueWhateverTheType) {
  const uint8_t byte = 1;
  for (uint32_t type = 0; type <= 7; ++type) {
    for (CK_ULONG length : {CK_ULONG{0}, CK_UNAVAILABLE_INFORMATION, CK_ULONG{0xFFFFFFFF}}) {
      TrackedArray<char> text(GetAttributeValue(&byte, length, static_cast<ZtValueType>(type)));
      EXPECT_STREQ(text.get(), "UNDEFINED") << type << " " << length;
    }
    TrackedArray<char> fromNull(GetAttributeValue(nullptr, 4, static_cast<ZtValueType>(type)));
    EXPECT_STREQ(fromNull.get(), "UNDEFINED");
  }
}

TEST(GetAttributeValue, ALabelPaddedWithBlanksKeepsEveryBlank) {
  std::string label = "token label";
  label.resize(32, ' ');
  EXPECT_EQ(Render(std::vector<uint8_t>(label.begin(), label.end()), ValueTypeString), label);
}

TEST(GetAttributeValue, TracksItsTextsUnderTheirLabels) {
  const uint8_t number[] = {1, 0, 0, 0};
  TrackedArray<char> numberText(GetAttributeValue(number, 4, ValueTypeNumber));
  TrackedArray<char> undefinedText(GetAttributeValue(number, 4, static_cast<ZtValueType>(9)));
  EXPECT_EQ(RegistryTagOf(numberText.get())->rfind("mem#GetAttributeValue_BYTE*_ULONG_ZtValueType_CHAR#", 0), 0u);
  EXPECT_EQ(RegistryTagOf(undefinedText.get())->rfind("mem#GetStringNull_VOID*_ULONG_CHAR#", 0), 0u);
}

TEST(DumpValueType, FollowsTheAttributeTableAndIsAutoElsewhere) {
  std::size_t count = 0;
  const ZtAttributeValueType* table = AttributeValueTypeTable(&count);
  for (std::size_t i = 1; i < count; ++i) EXPECT_LT(table[i - 1].code, table[i].code);
  const std::pair<CK_ATTRIBUTE_TYPE, ZtValueType> expected[] = {
      {CKA_CLASS, ValueTypeNumber}, {CKA_KEY_TYPE, ValueTypeNumber}, {CKA_TOKEN, ValueTypeBool},
      {CKA_PRIVATE, ValueTypeBool}, {CKA_LABEL, ValueTypeString},    {CKA_APPLICATION, ValueTypeString},
      {CKA_URL, ValueTypeString},   {CKA_VALUE, ValueTypeBytes},     {CKA_SERIAL_NUMBER, ValueTypeBytes},
      {CKA_ID, ValueTypeBytes},
  };
  EXPECT_EQ(count, std::size(expected));
  for (const auto& [type, valueType] : expected) EXPECT_EQ(DumpValueType(type), valueType) << std::hex << type;
  for (CK_ATTRIBUTE_TYPE type :
       {CKA_SENSITIVE, CKA_OBJECT_ID, CKA_SUBJECT, CKA_START_DATE, CK_ATTRIBUTE_TYPE{0xCE534351}}) {
    EXPECT_EQ(DumpValueType(type), ValueTypeAuto) << std::hex << type;
  }
}

// A CK_ULONG is eight bytes here: its value prints as the number, not as bytes in memory
// order; a CK_DATE, eight bytes as well, keeps its bytes.
TEST(DumpValueType, CkUlongAttributesPrintAsNumbersByTypeNotByLength) {
  const auto table = UlongAttributeTable();
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1], table[i]);
  for (const CK_ATTRIBUTE_TYPE type : table) EXPECT_EQ(DumpValueType(type), ValueTypeNumber) << std::hex << type;
  const struct {
    CK_ATTRIBUTE_TYPE type;
    CK_ULONG value;
    const char* text;
  } cases[] = {
      {CKA_KEY_GEN_MECHANISM, CKM_GOSTR3410_KEY_PAIR_GEN, "0x00001200"},
      {CKA_CERTIFICATE_TYPE, CKC_X_509, "0x00000000"},
      {CKA_CERTIFICATE_CATEGORY, 2, "0x00000002"},
  };
  for (const auto& testCase : cases) {
    TrackedArray<char> text(GetAttributeValue(reinterpret_cast<const uint8_t*>(&testCase.value), sizeof(CK_ULONG),
                                              DumpValueType(testCase.type)));
    EXPECT_STREQ(text.get(), testCase.text) << std::hex << testCase.type;
  }
  const char date[] = "20261224";
  TrackedArray<char> dateText(
      GetAttributeValue(reinterpret_cast<const uint8_t*>(date), 8, DumpValueType(CKA_END_DATE)));
  EXPECT_STREQ(dateText.get(), "3230323631323234");
}

}  // namespace

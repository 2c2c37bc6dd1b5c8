// UTF-8, hexadecimal and counted-string conversions: results, terminators and labels.
#include <gtest/gtest.h>

#include <string>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"

namespace {

using namespace zt;

std::string TagPrefix(const void* block) {
  std::string tag = RegistryTagOf(block).value_or("");
  return tag.substr(0, tag.rfind('#') + 1);
}

struct Utf8Case {
  const char* name;
  std::u16string input;
  std::string expected;
};

TEST(ConvertToUtf8, EncodesEveryUnitAndReplacesUnpairedSurrogates) {
  const Utf8Case cases[] = {
      {"empty", u"", ""},
      {"ascii", u"PIN 1234", "PIN 1234"},
      {"four Cyrillic letters", u"Тест", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"},
      {"three-byte", u"\u20AC", "\xE2\x82\xAC"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low surrogate at end", std::u16string{u'a', char16_t(0xDC00)}, "a\xEF\xBF\xBD"},
      {"two high surrogates", std::u16string{char16_t(0xD800), char16_t(0xD801)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    uint8_t* utf8 = ConvertToUtf8(c.input.c_str()).release();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8)), c.expected) << c.name;
    EXPECT_EQ(TagPrefix(utf8), "mem#ConvertToUtf8_WCHAR*_BYTE#") << c.name;
    DeleteArray(utf8);
  }
}

struct PrintableCase {
  const char* name;
  std::string data;
  unsigned long length;
  std::string hex;
  std::string string;
};

TEST(PrintableTexts, HexAndCountedStringsWithTheirUndefinedMarks) {
  const PrintableCase cases[] = {
      {"bytes", std::string("\x00\xAB\x10", 3), 3, "00ab10", ""},
      {"one byte", "\x0F", 1, "0f", "\x0F"},
      {"text with zero inside", std::string("ab\0c", 4), 4, "61620063", "ab"},
      {"text shorter than length of data", "abc", 2, "6162", "ab"},
      {"length 0", "abc", 0, "UNDEFINED", "UNDEFINED"},
      {"32-bit unavailable", "abc", 0xFFFFFFFFUL, "UNDEFINED", "UNDEFINED"},
      {"CK_UNAVAILABLE_INFORMATION", "abc", ~0UL, "UNDEFINED", "UNDEFINED"},
  };
  for (const auto& c : cases) {
    char* hex = GetHexString(c.data.data(), c.length).release();
    char* string = GetStringNull(c.data.data(), c.length).release();
    EXPECT_EQ(std::string(hex), c.hex) << c.name;
    EXPECT_EQ(std::string(string), c.string) << c.name;
    EXPECT_EQ(TagPrefix(hex), "mem#GetHexString_VOID*_ULONG_CHAR#") << c.name;
    EXPECT_EQ(TagPrefix(string), "mem#GetStringNull_VOID*_ULONG_CHAR#") << c.name;
    DeleteArray(hex);
    DeleteArray(string);
  }
}

TEST(PrintableTexts, NullDataWithALengthIsUndefinedInsteadOfRead) {
  char* hex = GetHexString(nullptr, 4).release();
  char* string = GetStringNull(nullptr, 4).release();
  EXPECT_STREQ(hex, "UNDEFINED");
  EXPECT_STREQ(string, "UNDEFINED");
  DeleteArray(hex);
  DeleteArray(string);
}

TEST(GetHexString, SixteenBytesGiveThirtyTwoDigitsAndTwoSpareZeroBytes) {
  const uint8_t identifier[16] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFA, 0xCE};
  char* hex = GetHexString(identifier, sizeof identifier).release();
  EXPECT_STREQ(hex, "deadbeef00010203040506070809face");
  EXPECT_EQ(hex[33], '\0');
  EXPECT_EQ(hex[34], '\0');
  DeleteArray(hex);
}

}  // namespace

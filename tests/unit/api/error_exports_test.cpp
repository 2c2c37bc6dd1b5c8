// GetErrorCode and GetErrorDescription: the exports read the process state and the
// description table without changing anything.
#include <gtest/gtest.h>

#include <string>

#include "runtime/error_codes.h"
#include "ztcore.h"

namespace {

TEST(GetErrorCode, IsZeroAfterLoadAndReadsWithoutChanging) {
  EXPECT_EQ(GetErrorCode(), 0u);
  EXPECT_EQ(GetErrorCode(), 0u);
  zt::SetLastErrorCode(LIBR_CERT_MISMATCH);
  EXPECT_EQ(GetErrorCode(), LIBR_CERT_MISMATCH);
  EXPECT_EQ(GetErrorCode(), LIBR_CERT_MISMATCH);
}

TEST(GetErrorDescription, GivesTheConstantTextOfEachCodeAndSetsNothing) {
  struct Case {
    uint32_t code;
    std::u16string text;
  } cases[] = {
      {0x0, u"Функция выполнена успешно"},
      {0xA3, u"CKR_PIN_EXPIRED"},
      {LIBR_CONTAINER_EXISTS, u"Контейнер уже существует."},
      {LIBR_LIBRARY_ERROR, u"Ошибка библиотеки."},
      {0x800001F, u"Ошибка библиотеки."},
      {0x80000000, u"Ошибка библиотеки."},
      {0xFFFFFFFF, u"Ошибка библиотеки."},
  };
  zt::SetLastErrorCode(0x42);
  for (const auto& c : cases) {
    const ZtUtf16Char* text = GetErrorDescription(c.code);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), c.text) << std::hex << c.code;
    EXPECT_EQ(GetErrorDescription(c.code), text) << "the same pointer each time";
  }
  EXPECT_EQ(GetErrorCode(), 0x42u);
}

}  // namespace

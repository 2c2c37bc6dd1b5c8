// The description table: order, exact texts and the default for everything else.
#include <gtest/gtest.h>

#include <string>

#include "runtime/error_codes.h"

namespace {

using zt::ErrorDescription;
const std::u16string kDefault = u"Ошибка библиотеки.";

TEST(ErrorDescriptionTable, IsSortedWithoutDuplicatesAndComplete) {
  std::size_t count = 0;
  const zt::ErrorDescriptionEntry* table = zt::ErrorDescriptionTable(&count);
  // 15 own codes with a text, 56 PKCS#11 codes with a Russian text, 28 with their own name.
  EXPECT_EQ(count, 99u);
  for (std::size_t i = 1; i < count; ++i) EXPECT_LT(table[i - 1].code, table[i].code) << i;
}

TEST(ErrorDescription, GivesTheListedTexts) {
  struct Case {
    uint32_t code;
    std::u16string text;
  } cases[] = {
      {0x0, u"Функция выполнена успешно"},
      {0x8, u"Устройства Kelvra ГОСТ и Zetora ГОСТ не подключались и не отключались"},
      {0x104,
       u"Переключение из режима администратора в режим пользователяили из режима пользователя в режим "
       u"администратора невозможно"},
      {0x20, u"CKR_DATA_INVALID"},
      {0xA3, u"CKR_PIN_EXPIRED"},
      {0x200, u"Запрос ЭП отклонён пользователем."},
      {LIBR_ARGUMENTS_BAD, u"Некорректные аргументы функции."},
      {LIBR_NOT_INITIALIZED, u"Библиотека cryptoki не инициализирована."},
      {LIBR_CERT_READ_FAILED, u"Ошибка получения сертификата."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorDescription(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorDescription, GivesTheDefaultForEverythingElse) {
  for (uint32_t code : {0x8000012u, 0x130u, 0x80000000u, 0xFFFFFFFFu, 0x4u})
    EXPECT_EQ(ErrorDescription(code), kDefault);
  for (uint32_t code = 0x8000019; code < 0x8000024; ++code) EXPECT_EQ(ErrorDescription(code), kDefault);
}

TEST(ErrorDescription, IsTheTablesOwnTextOrTheOneDefault) {
  std::size_t count = 0;
  const zt::ErrorDescriptionEntry* table = zt::ErrorDescriptionTable(&count);
  // The caller keeps the pointer: it must be the constant text itself, never a copy.
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(ErrorDescription(table[i].code), table[i].text) << i;
  for (uint32_t code : {0x130u, 0x8000012u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ErrorDescription(code), zt::kDefaultErrorDescription) << std::hex << code;
  }
}

TEST(ErrorDescription, OwnTextsAndTheRejectionEndWithAFullStopOthersDoNot) {
  std::size_t count = 0;
  const zt::ErrorDescriptionEntry* table = zt::ErrorDescriptionTable(&count);
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string text = table[i].text;
    bool ownOrRejection = table[i].code >= 0x8000010 || table[i].code == 0x200;
    EXPECT_EQ(text.back() == u'.', ownOrRejection) << std::hex << table[i].code;
  }
}

TEST(LastErrorCode, StartsAtZeroAndKeepsWhatIsStored) {
  EXPECT_EQ(zt::LastErrorCode(), 0u);
  EXPECT_EQ(zt::LastErrorCode(), 0u);
  zt::SetLastErrorCode(0xA0);
  EXPECT_EQ(zt::LastErrorCode(), 0xA0u);
}

}  // namespace

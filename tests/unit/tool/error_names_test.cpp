// The code name table and the failure message zt prints.
#include "error_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "failure_hints.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

TEST(ErrorNames, SortedUniqueAndEachWithASentence) {
  const auto names = ErrorNames();
  ASSERT_GT(names.size(), 90u);
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1].code, names[i].code) << names[i].name;
  const std::u16string fallback = GetErrorDescription(0xFFFFFFF0u);
  for (const auto& entry : names) {
    EXPECT_TRUE(entry.name.starts_with("CKR_") || entry.name.starts_with("LIBR_")) << entry.name;
    EXPECT_TRUE(entry.english.ends_with('.')) << entry.name;
    EXPECT_EQ(FindErrorName(entry.code), &entry);
  }
  // Every code the library describes has a name.
  auto expectNamed = [&](uint32_t first, uint32_t last) {
    for (uint32_t code = first; code <= last; ++code) {
      const bool described = GetErrorDescription(code) != fallback;
      EXPECT_TRUE(!described || FindErrorName(code) != nullptr) << std::hex << code;
    }
  };
  expectNamed(0, 0x300);
  expectNamed(LIBR_ARGUMENTS_BAD, LIBR_CERT_READ_FAILED);
  EXPECT_EQ(FindErrorName(0xA0)->name, "CKR_PIN_INCORRECT");
  EXPECT_EQ(FindErrorName(LIBR_CONTAINER_NOT_FOUND)->name, "LIBR_CONTAINER_NOT_FOUND");
  EXPECT_EQ(FindErrorName(0x8000019), nullptr);
}

TEST(ErrorNames, FailureTextNamesTheCodeAndAddsEnglishOutsideRussian) {
  const struct {
    uint32_t code;
    bool russian;
    const char* description;
    const char* text;
  } cases[] = {
      {0xA0, true, "Функции передан неверный ПИН-код",
       "error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код"},
      {0xA0, false, "Функции передан неверный ПИН-код",
       "error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. The PIN is incorrect."},
      {0x8000025, false, "Контейнер не найден.",
       "error 0x8000025 (LIBR_CONTAINER_NOT_FOUND): Контейнер не найден. The container does not exist."},
      {0x8000019, false, "Ошибка библиотеки.", "error 0x8000019: Ошибка библиотеки."},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(FailureText(testCase.code, testCase.description, testCase.russian), testCase.text);
  }
}

// A PKCS#11 call's code names the function as pkcs11-tool's p11_fatal does; a code
// without a name gets the function alone.
TEST(ErrorNames, ACallsFailureNamesTheFunction) {
  EXPECT_EQ(FailureText(0x30, "Ошибка при обращении к устройству или слоту", true, {}, "C_OpenSession"),
            "error 0x30 (C_OpenSession: CKR_DEVICE_ERROR): Ошибка при обращении к устройству или слоту");
  EXPECT_EQ(FailureText(0x8000019, "Ошибка библиотеки.", true, {}, "C_Login"),
            "error 0x8000019 (C_Login): Ошибка библиотеки.");
}

// The library's file failure gets the file zt gave it; other codes get no file.
TEST(ErrorNames, AFileFailureNamesTheFile) {
  EXPECT_EQ(FailureText(LIBR_FILE_ERROR, "Ошибка обращения к файлу.", false, FileDetail(LIBR_FILE_ERROR, "me.cer")),
            "error 0x8000014 (LIBR_FILE_ERROR): Ошибка обращения к файлу. A file could not be read or written. File: "
            "me.cer.");
  EXPECT_EQ(FileDetail(LIBR_CERT_MISMATCH, "me.cer"), "");
  EXPECT_EQ(FileDetail(LIBR_FILE_ERROR, ""), "");
}

TEST(ErrorNames, RussianMessagesFollowTheLocaleVariablesInOrder) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    bool russian;
  } cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", true},
      {nullptr, nullptr, "en_GB.UTF-8", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "ru_RU.UTF-8", "en_GB.UTF-8", true},
      {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", false},
      {"ru_RU", nullptr, "C", true},
      {"", "", "ru_RU.UTF-8", true},
  };
  for (const auto& testCase : cases) {
    for (const auto& [name, value] : {std::pair{"LC_ALL", testCase.all}, std::pair{"LC_MESSAGES", testCase.messages},
                                      std::pair{"LANG", testCase.lang}}) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    EXPECT_EQ(RussianMessages(), testCase.russian)
        << (testCase.all ? testCase.all : "-") << " " << (testCase.messages ? testCase.messages : "-") << " "
        << (testCase.lang ? testCase.lang : "-");
  }
}

}  // namespace
}  // namespace zt::tool

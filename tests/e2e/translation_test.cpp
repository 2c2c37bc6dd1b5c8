// zt in both locales: its own messages, help and advice in Russian under ru_RU.UTF-8
// (from its catalogue), in English, the source language, under C.UTF-8.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

const EnvironmentChanges kRussian = {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", std::nullopt}};
const EnvironmentChanges kEnglish = {{"LANG", "C.UTF-8"}, {"LANGUAGE", std::nullopt}};

class ZtTranslationTest : public ZtEmptyStoreTest {
 protected:
  void SetUp() override {
    const ToolResult locales = RunProgram(store_->Directory(), {"locale", "-a"});
    ASSERT_NE(locales.out.find("ru_RU.utf8"), std::string::npos)
        << "the locale ru_RU.UTF-8 is missing: scripts/install-dependencies generates it";
  }
};

TEST_F(ZtTranslationTest, HelpIsRussianUnderARussianLocaleAndEnglishOtherwise) {
  const ToolResult russian = Zt({"--help"}, kRussian);
  EXPECT_EQ(russian.exitStatus, 0);
  EXPECT_EQ(russian.out.rfind("Использование: zt ", 0), 0u) << russian.out;
  EXPECT_NE(russian.out.find("\nОбщие параметры:\n"), std::string::npos) << russian.out;
  const ToolResult english = Zt({"--help"}, kEnglish);
  EXPECT_EQ(english.out.rfind("Usage: zt ", 0), 0u) << english.out;
  EXPECT_NE(english.out.find("\nCommon options:\n"), std::string::npos) << english.out;
}

TEST_F(ZtTranslationTest, FailuresAndTheirAdviceFollowTheLocale) {
  const ToolResult russian = Zt({"container", "list"}, kRussian);
  EXPECT_EQ(russian.exitStatus, 1);
  EXPECT_EQ(russian.err,
            "zt: ошибка 0x8000013 (LIBR_TOKEN_NOT_DETECTED): Ошибка определения токена. Ни один токен ещё не "
            "инициализирован: сначала выполните «zt token init --label LABEL».\n");
  const ToolResult english = Zt({"container", "list"}, kEnglish);
  EXPECT_EQ(english.err,
            "zt: error 0x8000013 (LIBR_TOKEN_NOT_DETECTED): Ошибка определения токена. No usable token was found "
            "(check the token and ZTCORE_TOKEN / --token). No token is initialised yet: run \"zt token init --label "
            "LABEL\" first.\n");

  const ToolResult usageRussian = Zt({"frobnicate"}, kRussian);
  EXPECT_EQ(usageRussian.exitStatus, 2);
  EXPECT_EQ(usageRussian.err, "zt: неизвестная подкоманда «frobnicate» (см. zt --help)\n");
  EXPECT_EQ(Zt({"frobnicate"}, kEnglish).err, "zt: unknown subcommand 'frobnicate' (see zt --help)\n");
  EXPECT_EQ(Zt({"container", "create", "c", "--tokn", "x"}, kRussian).err,
            "zt: неизвестный параметр «--tokn» (может быть, «--token»?)\n");
  EXPECT_EQ(Zt({"container", "create"}, kRussian).err,
            "zt: не хватает аргументов; использование: zt container create NAME\n");
  // The C library's own texts that zt quotes come in UTF-8 too.
  const ToolResult missing = Zt({"cert", "install", File("missing.cer"), "c"}, kRussian);
  EXPECT_NE(missing.err.find("Нет такого файла или каталога"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace zt::test

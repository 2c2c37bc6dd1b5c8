// zt in both locales: its own messages, help and advice in Russian under ru_RU.UTF-8
// (from its catalogue), in English, the source language, under C.UTF-8.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

// Runs the same commands once per locale and compares the tool's texts, mostly as whole lines, so
// that wording, quotation marks and appended advice are fixed together. The two constants choose
// the language, and Merged joins one of them with the PIN or fault settings of a case. Both
// fixtures first check that the Russian locale exists; one offers a store without an initialised
// token, the other a token that can refuse a PIN. Library descriptions stay Russian in both
// locales, so only the text around them changes.
const EnvironmentChanges kRussian = {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", std::nullopt}};
// LANGUAGE is removed in both constants because the tool runner would otherwise add LANGUAGE=en,
// which gettext ranks above LANG in a Russian locale. Naming it with nullopt counts as the
// caller's choice.
const EnvironmentChanges kEnglish = {{"LANG", "C.UTF-8"}, {"LANGUAGE", std::nullopt}};

EnvironmentChanges Merged(EnvironmentChanges changes, const EnvironmentChanges& locale) {
  // A map's insert keeps entries that are already there, so on a clash the case's own setting wins
  // over the locale's.
  changes.insert(locale.begin(), locale.end());
  return changes;
}

void ExpectRussianLocale(const std::string& directory) {
  const ToolResult locales = RunProgram(directory, {"locale", "-a"});
  // "locale -a" lists the name with the ending utf8, not UTF-8. The assertion leaves only this
  // helper, but a fatal failure during SetUp makes GoogleTest skip the test body, so a missing
  // locale gives this one message instead of a series of text differences.
  ASSERT_NE(locales.out.find("ru_RU.utf8"), std::string::npos)
      << "the locale ru_RU.UTF-8 is missing: scripts/install-dependencies generates it";
}

class ZtTranslationTest : public ZtEmptyStoreTest {
 protected:
  // Reads store_, which therefore has to exist once the fixture is constructed; this override
  // calls no SetUp of the base class.
  void SetUp() override { ExpectRussianLocale(store_->Directory()); }
};

// The PIN cases need a token to log in to, which the store of the other fixture lacks.
class ZtTranslationOnATokenTest : public ZtTest {
 protected:
  void SetUp() override { ExpectRussianLocale(store_->Directory()); }
};

TEST_F(ZtTranslationTest, HelpIsRussianUnderARussianLocaleAndEnglishOtherwise) {
  const ToolResult russian = Zt({"--help"}, kRussian);
  EXPECT_EQ(russian.exitStatus, 0);
  EXPECT_EQ(russian.out.rfind("Использование: zt ", 0), 0u) << russian.out;
  EXPECT_NE(russian.out.find("\nОбщие параметры:\n"), std::string::npos) << russian.out;
  const ToolResult english = Zt({"--help"}, kEnglish);
  EXPECT_EQ(english.out.rfind("Usage: zt ", 0), 0u) << english.out;
  EXPECT_NE(english.out.find("\nCommon options:\n"), std::string::npos) << english.out;

  // Each subcommand's help too.
  const ToolResult deleteRussian = Zt({"container", "delete", "--help"}, kRussian);
  EXPECT_EQ(deleteRussian.exitStatus, 0);
  // A prefix test over usage line and first sentence, so the text after them may change freely.
  EXPECT_EQ(deleteRussian.out.rfind("Использование: zt container delete NAME [--yes] [общие параметры]\n\n"
                                    "Безвозвратно удаляет контейнер NAME",
                                    0),
            0u)
      << deleteRussian.out;
  EXPECT_EQ(Zt({"container", "delete", "--help"}, kEnglish)
                .out.rfind("Usage: zt container delete NAME [--yes] [common options]\n\nRemoves container NAME", 0),
            0u);
}

TEST_F(ZtTranslationTest, FailuresAndTheirAdviceFollowTheLocale) {
  const ToolResult russian = Zt({"container", "list"}, kRussian);
  EXPECT_EQ(russian.exitStatus, 1);
  // The whole line is compared, which also shows that no English sentence is mixed in. The advice
  // to run token init appears because the store has no initialised token.
  EXPECT_EQ(russian.err,
            "zt: ошибка 0x8000013 (LIBR_TOKEN_NOT_DETECTED): Ошибка определения токена. Ни один токен ещё не "
            "инициализирован: сначала выполните «zt token init --label LABEL».\n");
  const ToolResult english = Zt({"container", "list"}, kEnglish);
  // Here the description is followed by two English additions: what the error means, then the
  // advice for an empty store.
  EXPECT_EQ(english.err,
            "zt: error 0x8000013 (LIBR_TOKEN_NOT_DETECTED): Ошибка определения токена. No usable token was found "
            "(check the token and ZTCORE_TOKEN / --token). No token is initialised yet: run \"zt token init --label "
            "LABEL\" first.\n");

  const ToolResult usageRussian = Zt({"frobnicate"}, kRussian);
  EXPECT_EQ(usageRussian.exitStatus, 2);
  EXPECT_EQ(usageRussian.err, "zt: неизвестная подкоманда «frobnicate» (см. zt --help)\n");
  EXPECT_EQ(Zt({"frobnicate"}, kEnglish).err, "zt: unknown subcommand 'frobnicate' (see zt --help)\n");
  // The misspelt option brings a suggestion, and the guillemets come from the translated text.
  EXPECT_EQ(Zt({"container", "create", "c", "--tokn", "x"}, kRussian).err,
            "zt: неизвестный параметр «--tokn» (может быть, «--token»?)\n");
  EXPECT_EQ(Zt({"container", "create"}, kRussian).err,
            "zt: не хватает аргументов; использование: zt container create NAME\n");
  // A field check names the field in either language.
  const std::vector<std::string> shortInn = {"request", "create", "--kind",      "person", "--container",
                                             "c",       "--out",  File("c.csr"), "--inn",  "12"};
  // The same arguments run in both locales: the option name and the value 12 stay as typed, while
  // the sentence and the quotation marks change.
  const ToolResult fieldRussian = Zt(shortInn, kRussian);
  EXPECT_EQ(fieldRussian.exitStatus, 2);
  EXPECT_EQ(fieldRussian.err, "zt: --inn «12» должен состоять из 10 или 12 цифр\n");
  EXPECT_EQ(Zt(shortInn, kEnglish).err, "zt: --inn '12' must be 10 or 12 digits\n");
  // The C library's own texts that zt quotes come in UTF-8 too.
  const ToolResult missing = Zt({"cert", "install", File("missing.cer"), "c"}, kRussian);
  EXPECT_EQ(missing.err,
            "zt: сертификат: не удаётся прочитать " + File("missing.cer") + ": Нет такого файла или каталога\n");
}

// A wrong PIN's and a locked PIN's failure lines, with the advice each carries.
TEST_F(ZtTranslationOnATokenTest, PinFailuresAndTheirAdviceFollowTheLocale) {
  const EnvironmentChanges wrongPin = {{"ZT_PIN", "0000000000"}};
  // Each run with the wrong PIN counts as a failed try on the token. This test makes two, well
  // short of the tenth, so the token is not really locked.
  EXPECT_EQ(Zt({"container", "list"}, Merged(wrongPin, kRussian)).err,
            "zt: ошибка 0xa0 (C_Login: CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. Токен сообщает, "
            "что до "
            "блокировки ПИН-кода пользователя осталось мало попыток.\n");
  EXPECT_EQ(Zt({"container", "list"}, Merged(wrongPin, kEnglish)).err,
            "zt: error 0xa0 (C_Login: CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. The PIN is incorrect. "
            "The token reports a low count of tries left before the user PIN locks.\n");

  // The token refuses the PIN as locked (its tenth wrong try would do the same, slowly).
  const EnvironmentChanges locked = {
      {"ZTCORE_MODULE", FaultProxyPath()}, {"ZTFAULT_MODULE", SoftTokenPath()}, {"ZTFAULT_FAIL", "C_Login:1+:0xa4"}};
  // No PIN setting is needed, since the proxy answers C_Login with 0xa4 whichever PIN is sent. The
  // fault entry reads 1+ and not 1, and the message carries the same code.
  const ToolResult russian = Zt({"container", "list"}, Merged(locked, kRussian));
  EXPECT_EQ(russian.exitStatus, 1);
  EXPECT_EQ(russian.err,
            "zt: ошибка 0xa4 (C_Login: CKR_PIN_LOCKED): ПИН-код заблокирован. Администратор может задать новый "
            "ПИН-код: zt "
            "pin unblock.\n");
  EXPECT_EQ(Zt({"container", "list"}, Merged(locked, kEnglish)).err,
            "zt: error 0xa4 (C_Login: CKR_PIN_LOCKED): ПИН-код заблокирован. The PIN is locked; the security officer "
            "can set a new one (zt pin unblock).\n");
}

}  // namespace
}  // namespace zt::test

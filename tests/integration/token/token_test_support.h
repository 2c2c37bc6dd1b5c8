// Helpers of the token integration tests: an environment setting for one scope, routing
// libztcore through the fault proxy, reading the proxy's call counts, capturing the error
// log (file and standard output), and looking at the token's objects through a session of
// the test's own.
#pragma once

#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/case_name.h"

namespace zt::test {

// Prints a parameterised case as its name (test names and failure messages stay readable).
template <typename Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Sets an environment variable for one scope and removes it afterwards.
class Setting {
 public:
  Setting(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~Setting() { unsetenv(name_); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
};

// ZTCORE_MODULE := the fault proxy, which forwards to the software token and writes its
// call counts beside the current fresh store.
void UseFaultProxy();
// Calls of the function that reached the proxy since UseFaultProxy (its counts file).
unsigned long ProxyCalls(const char* function);

// Runs in the directory (so "ztcore.log" lands there) and captures standard output.
class LogCapture {
 public:
  explicit LogCapture(std::string directory);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Each message must appear, in order, once on standard output and once in the file after
  // a "YYYY-MM-DD hh:mm:ss " stamp; nothing else may have been logged.
  void ExpectMessages(const std::vector<std::string>& messages);

 private:
  std::string directory_;
  std::string previousDirectory_;
  bool capturing_ = false;
};

// Character classes: '9' a decimal digit, 'x' a lower-case hex digit; anything else itself.
bool MatchesPattern(const std::string& text, const std::string& pattern);
// "YYYY-MM-DD hh:mm:ss " with digits.
bool IsTimeStamp(const std::string& text);

// "Error code= 0x<code> (<description>)\r\n"
std::string ErrorLine(const std::string& hexCode, const std::string& description);

struct TokenObject {
  CK_OBJECT_HANDLE handle;
  std::string id;
  std::string label;
};

// The objects of the first slot's token, seen through a separate session on the module
// libztcore has bound (after a successful Init). It logs in only when nobody is logged in,
// and then logs out again, so libztcore's own login state is left as it was.
class TokenView {
 public:
  TokenView();
  ~TokenView();
  TokenView(const TokenView&) = delete;
  TokenView& operator=(const TokenView&) = delete;

  std::vector<TokenObject> Objects(CK_OBJECT_CLASS objectClass);
  std::vector<TokenObject> Objects(CK_OBJECT_CLASS objectClass, const std::string& id);
  std::string Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
  // A GOST key pair made without libztcore, for tokens with duplicate names.
  void GenerateKeyPair(const std::string& id);

 private:
  std::vector<TokenObject> Find(CK_ATTRIBUTE* search, CK_ULONG count);

  CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
  bool loggedIn_ = false;
};

}  // namespace zt::test

namespace zt::test {

inline const std::string kNotInitialisedLine = ErrorLine("8000011", "Библиотека cryptoki не инициализирована.");
inline const std::string kTokenNotDetectedLine = ErrorLine("8000013", "Ошибка определения токена.");
inline const std::string kPinIncorrectLine = ErrorLine("a0", "Функции передан неверный ПИН-код");
inline const std::string kLibraryErrorLine = ErrorLine("8000012", "Ошибка библиотеки.");

}  // namespace zt::test

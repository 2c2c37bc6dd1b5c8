// Helpers of the token integration tests.
#include "token_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/proxy_call_counts.h"
#include "token/token_module.h"

namespace zt::test {

namespace {

constexpr const char* kCountsSetting = "ZTFAULT_COUNTS_FILE";

}  // namespace

void UseFaultProxy() {
  PutProxyInFront();
  // The counts go beside the test's fresh store, so each test reads its own.
  const char* store = std::getenv("ZTPKCS11_STORE");
  if (store == nullptr) {
    ADD_FAILURE() << "the fault proxy is used before a fresh token store was made";
    return;
  }
  setenv(kCountsSetting, (std::string(store) + "-ztfault-counts").c_str(), 1);
}

unsigned long ProxyCalls(const char* function) {
  const char* countsFile = std::getenv(kCountsSetting);
  if (countsFile == nullptr) {
    ADD_FAILURE() << "UseFaultProxy was not called";
    return 0;
  }
  return ReadCallCount(countsFile, function);
}

bool MatchesPattern(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool matches = pattern[i] == '9'   ? (text[i] >= '0' && text[i] <= '9')
                   : pattern[i] == 'x' ? ((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))
                                       : text[i] == pattern[i];
    if (!matches) return false;
  }
  return true;
}

bool IsTimeStamp(const std::string& text) { return MatchesPattern(text, "9999-99-99 99:99:99 "); }

LogCapture::LogCapture(std::string directory) : directory_(std::move(directory)) {
  char* current = getcwd(nullptr, 0);
  if (current != nullptr) previousDirectory_ = current;
  free(current);
  EXPECT_EQ(chdir(directory_.c_str()), 0);
  testing::internal::CaptureStdout();
  capturing_ = true;
}

LogCapture::~LogCapture() {
  if (capturing_) testing::internal::GetCapturedStdout();
  if (!previousDirectory_.empty()) {
    EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
  }
}

void LogCapture::ExpectMessages(const std::vector<std::string>& messages) {
  ASSERT_TRUE(capturing_);
  capturing_ = false;
  std::string printed = testing::internal::GetCapturedStdout();
  std::string allMessages;
  for (const std::string& message : messages) allMessages += message;
  EXPECT_EQ(printed, allMessages);

  std::ifstream file(directory_ + "/ztcore.log", std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t position = 0;
  for (const std::string& message : messages) {
    ASSERT_GE(logged.size(), position + 20 + message.size()) << "missing in the log: " << message;
    EXPECT_TRUE(IsTimeStamp(logged.substr(position, 20))) << logged.substr(position, 20);
    EXPECT_EQ(logged.substr(position + 20, message.size()), message);
    position += 20 + message.size();
  }
  EXPECT_EQ(logged.substr(position), "") << "logged more than expected";
}

std::string ErrorLine(const std::string& hexCode, const std::string& description) {
  return "Error code= 0x" + hexCode + " (" + description + ")\r\n";
}

TokenView::TokenView() {
  const ZtHost* host = Host();
  if (host == nullptr || !ModuleBound()) {
    ADD_FAILURE() << "TokenView needs an initialised library";
    return;
  }
  CK_SLOT_ID slot = Host()->GetSlots().front()->SlotId();
  EXPECT_EQ(Module().C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session_), CKR_OK);
  std::string pin = kDefaultUserPin;
  CK_RV login = Module().C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
  EXPECT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) << std::hex << login;
  loggedIn_ = login == CKR_OK;
}

TokenView::~TokenView() {
  if (session_ == CK_INVALID_HANDLE) return;
  if (loggedIn_) Module().C_Logout(session_);
  Module().C_CloseSession(session_);
}

std::vector<TokenObject> TokenView::Objects(CK_OBJECT_CLASS objectClass) {
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof objectClass}};
  return Find(search, 1);
}

std::vector<TokenObject> TokenView::Objects(CK_OBJECT_CLASS objectClass, const std::string& id) {
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                           {CKA_ID, const_cast<char*>(id.data()), id.size()}};
  return Find(search, 2);
}

std::vector<TokenObject> TokenView::Find(CK_ATTRIBUTE* search, CK_ULONG count) {
  std::vector<TokenObject> objects;
  EXPECT_EQ(Module().C_FindObjectsInit(session_, search, count), CKR_OK);
  CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
  CK_ULONG found = 0;
  while (Module().C_FindObjects(session_, &handle, 1, &found) == CKR_OK && found == 1)
    objects.push_back(TokenObject{handle, "", ""});
  EXPECT_EQ(Module().C_FindObjectsFinal(session_), CKR_OK);
  for (TokenObject& object : objects) {
    object.id = Attribute(object.handle, CKA_ID);
    object.label = Attribute(object.handle, CKA_LABEL);
  }
  return objects;
}

std::string TokenView::Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  EXPECT_EQ(Module().C_GetAttributeValue(session_, object, &attribute, 1), CKR_OK);
  if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) return "";
  std::string value(attribute.ulValueLen, '\0');
  attribute.pValue = value.data();
  EXPECT_EQ(Module().C_GetAttributeValue(session_, object, &attribute, 1), CKR_OK);
  value.resize(attribute.ulValueLen);
  return value;
}

void TokenView::GenerateKeyPair(const std::string& id) {
  static const CK_BYTE kParameterSet[] = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01};
  CK_BBOOL yes = CK_TRUE;
  CK_MECHANISM mechanism{CKM_GOSTR3410_KEY_PAIR_GEN, nullptr, 0};
  CK_ATTRIBUTE publicTemplate[] = {{CKA_TOKEN, &yes, sizeof yes},
                                   {CKA_GOSTR3410_PARAMS, const_cast<CK_BYTE*>(kParameterSet), sizeof kParameterSet},
                                   {CKA_ID, const_cast<char*>(id.data()), id.size()}};
  CK_ATTRIBUTE privateTemplate[] = {{CKA_TOKEN, &yes, sizeof yes},
                                    {CKA_GOSTR3410_PARAMS, const_cast<CK_BYTE*>(kParameterSet), sizeof kParameterSet},
                                    {CKA_ID, const_cast<char*>(id.data()), id.size()}};
  CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
  CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
  EXPECT_EQ(
      Module().C_GenerateKeyPair(session_, &mechanism, publicTemplate, 3, privateTemplate, 3, &publicKey, &privateKey),
      CKR_OK);
}

}  // namespace zt::test

// The end-to-end fixture.
#include "e2e_fixture.h"

#include <cstdlib>

#include "fixtures/pkcs11_module.h"

namespace zt::test {
namespace {

struct InitialisedModule {
  InitialisedModule() : module(SoftTokenPath()) {
    initialised = module.Loaded() && module->C_Initialize(nullptr) == CKR_OK;
  }
  ~InitialisedModule() {
    if (initialised) module->C_Finalize(nullptr);
  }
  std::vector<CK_SLOT_ID> InitialisedTokenSlots() {
    std::vector<CK_SLOT_ID> found;
    CK_ULONG count = 0;
    if (!initialised || module->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return found;
    std::vector<CK_SLOT_ID> slots(count);
    if (module->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return found;
    for (CK_ULONG i = 0; i < count; ++i) {
      CK_TOKEN_INFO token{};
      if (module->C_GetTokenInfo(slots[i], &token) == CKR_OK && (token.flags & CKF_TOKEN_INITIALIZED)) {
        found.push_back(slots[i]);
      }
    }
    return found;
  }
  Pkcs11Module module;
  bool initialised = false;
};

}  // namespace

int CountTokenObjects(const std::string& userPin) {
  InitialisedModule token;
  const auto slots = token.InitialisedTokenSlots();
  if (slots.empty()) return -1;
  CK_SESSION_HANDLE session = 0;
  if (token.module->C_OpenSession(slots[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) return -1;
  std::string pin = userPin;
  int count = -1;
  CK_ATTRIBUTE everything{};  // an empty template matches every object
  if (token.module->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()) == CKR_OK &&
      token.module->C_FindObjectsInit(session, &everything, 0) == CKR_OK) {
    CK_OBJECT_HANDLE objects[64];
    CK_ULONG found = 0;
    if (token.module->C_FindObjects(session, objects, 64, &found) == CKR_OK) count = static_cast<int>(found);
    token.module->C_FindObjectsFinal(session);
  }
  token.module->C_CloseSession(session);
  return count;
}

std::vector<std::string> InitialisedTokenLabels() {
  InitialisedModule token;
  std::vector<std::string> labels;
  for (const CK_SLOT_ID slot : token.InitialisedTokenSlots()) {
    CK_TOKEN_INFO info{};
    token.module->C_GetTokenInfo(slot, &info);
    std::string label(reinterpret_cast<char*>(info.label), sizeof info.label);
    label.erase(label.find_last_not_of(' ') + 1);
    labels.push_back(label);
  }
  return labels;
}

std::string CheckJson(const std::string& directory, const std::string& json, const std::string& check) {
  const std::string path = directory + "/.zt-check.json";
  WriteFile(path, json);
  const ToolResult result = RunProgram(
      directory,
      {"python3", "-c",
       "import json, re, sys\nv = json.load(open(sys.argv[1], encoding='utf-8'))\nassert " + check + ", v\n", path});
  if (result.exitStatus == 0) return "";
  return "python3 (" + std::to_string(result.exitStatus) + "): " + result.err;
}

ZtTest::ZtTest(bool initialiseToken) {
  for (const char* name :
       {"ZT_PIN", "ZT_SO_PIN", "ZT_NEW_PIN", "ZTCORE_DEFAULT_USER_PIN", "ZTCORE_DEFAULT_SO_PIN", "ZTCORE_TOKEN"}) {
    unsetenv(name);
  }
  store_ = std::make_unique<FreshTokenStore>(initialiseToken);
}

}  // namespace zt::test

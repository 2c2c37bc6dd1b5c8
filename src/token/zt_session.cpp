// ZtSession: opening and closing the session, the login mode, and the plain module
// calls made on a session (object creation and destruction, attribute reads, search).
#include "token/zt_session.h"

#include <cstring>

#include "loader/object_search_limit.h"
#include "runtime/error_codes.h"
#include "runtime/error_log.h"
#include "token/pin_copy.h"
#include "token/token_module.h"

namespace zt {
namespace {

constexpr const char* kNullPinLabel = "ZtSession::ZtSession_CK_SLOT_ID_CHAR*_CHAR*_ZtException";
constexpr const char* kPinCopyLabel = "ZtSession::ZtSession_CK_SLOT_ID_CHAR*_CHAR*_CHAR";
constexpr const char* kOpenLabel = "ZtSession::ZtSession_CK_ULONG_BOOL_ZtException";
constexpr const char* kLoginLabel = "ZtSession::SetMode_CK_USER_TYPE_ZtException";
constexpr const char* kCreateObjectLabel = "ZtSession::CreateObject_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException";
constexpr const char* kCloseObjectLabel = "ZtSession::CloseObject_CK_OBJECT_HANDLE_ZtException";
constexpr const char* kGetAttributeLabel =
    "ZtSession::GetObjectAttribute_CK_OBJECT_HANDLE_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException";
constexpr const char* kFindLabel = "ZtSession::FindObjects_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException";
constexpr const char* kHandleListLabel = "ZtSession::FindObjects_CK_ATTRIBUTE_PTR_CK_ULONG_list<CK_OBJECT_HANDLE>";

constexpr int32_t kNobodyLoggedIn = -1;

}  // namespace

ZtSession::ZtSession(CK_SLOT_ID slotId, const char* userPin, const char* soPin) : slotId_(slotId) {
  if (userPin == nullptr || soPin == nullptr) ThrowFailure(CKR_PIN_INCORRECT, kNullPinLabel);
  // Owned here until the session is open, so that a failed open wipes and releases them.
  PinCopy soCopy(soPin, kPinCopyLabel);
  PinCopy userCopy(userPin, kPinCopyLabel);
  CallModule(kOpenLabel, Module().C_OpenSession, slotId, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
             &sessionHandle_);
  soPin_ = soCopy.Release();
  userPin_ = userCopy.Release();
}

ZtSession::~ZtSession() {
  WipeAndReleasePin(soPin_);
  WipeAndReleasePin(userPin_);
  soPin_ = userPin_ = nullptr;
  LogOut();
  // Also runs after the module was finalised at unload; the answer is ignored.
  CallModuleIgnoringResult(Module().C_CloseSession, sessionHandle_);
}

void ZtSession::SetMode(CK_USER_TYPE userType) {
  if (loginMode_ == static_cast<int32_t>(userType)) return;
  if (loginMode_ != kNobodyLoggedIn) CallModuleIgnoringResult(Module().C_Logout, sessionHandle_);
  uint8_t* pin = userType == CKU_SO ? soPin_ : userPin_;
  CallModule(kLoginLabel, Module().C_Login, sessionHandle_, userType, pin,
             std::strlen(reinterpret_cast<const char*>(pin)));
  loginMode_ = static_cast<int32_t>(userType);
}

void ZtSession::LogOut() {
  if (loginMode_ == kNobodyLoggedIn) return;
  CallModuleIgnoringResult(Module().C_Logout, sessionHandle_);
  loginMode_ = kNobodyLoggedIn;
}

void ZtSession::RequireUser(const char* label) const {
  if (loginMode_ != static_cast<int32_t>(CKU_USER)) ThrowFailure(CKR_USER_TYPE_INVALID, label);
}

CK_OBJECT_HANDLE ZtSession::CreateObject(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  RequireUser(kCreateObjectLabel);
  CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
  CallModule(kCreateObjectLabel, Module().C_CreateObject, sessionHandle_, pTemplate, ulCount, &handle);
  return handle;
}

void ZtSession::CloseObject(CK_OBJECT_HANDLE hObject) {
  CallModule(kCloseObjectLabel, Module().C_DestroyObject, sessionHandle_, hObject);
}

void ZtSession::GetObjectAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  CallModule(kGetAttributeLabel, Module().C_GetAttributeValue, sessionHandle_, hObject, pTemplate, ulCount);
}

TrackedObject<ZtHandleList> ZtSession::FindObjects(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                                                   SearchFailure onFailure) {
  TrackedObject<ZtHandleList> handles(NewTracked<ZtHandleList>(kHandleListLabel));
  CallModule(kFindLabel, Module().C_FindObjectsInit, sessionHandle_, pTemplate, ulCount);
  // A failing C_FindObjects fails the search: taking it for "nothing more" would let a
  // lookup miss an existing key or certificate and a second one be made under the name.
  CK_RV searchResult = CKR_OK;
  try {
    for (;;) {
      CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
      CK_ULONG found = 0;
      searchResult = ModuleResult(Module().C_FindObjects, sessionHandle_, &handle, 1, &found);
      if (searchResult != CKR_OK || found == 0) break;
      // A hostile module: more handles than the one asked for (they would lie past the
      // buffer), or a search that never ends.
      if (found > 1) {
        LogMessage(kLogEverywhere, "C_FindObjects answered %lu objects where 1 was asked for\r\n", found);
        ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kFindLabel);
      }
      if (handles->size() == loader::kMaxObjectsPerSearch) {
        LogMessage(kLogEverywhere, "The search was stopped after %lu objects\r\n", loader::kMaxObjectsPerSearch);
        ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kFindLabel);
      }
      handles->push_back(handle);
    }
  } catch (...) {
    CallModuleIgnoringResult(Module().C_FindObjectsFinal, sessionHandle_);  // the search is always ended
    throw;
  }
  if (searchResult != CKR_OK && onFailure == SearchFailure::kFailsSearch) {
    CallModuleIgnoringResult(Module().C_FindObjectsFinal, sessionHandle_);
    FailWithModuleResult(searchResult, kFindLabel);
  }
  CallModule(kFindLabel, Module().C_FindObjectsFinal, sessionHandle_);
  return handles;
}

}  // namespace zt

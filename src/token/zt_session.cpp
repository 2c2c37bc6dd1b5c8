// ZtSession: opening and closing the session, the login mode, and the module calls made
// on a session (object creation and destruction, attribute reads, key generation, search,
// the slot's mechanisms, signing and digesting, the module's request).
#include "token/zt_session.h"

#include <cstring>

#include "loader/object_search.h"
#include "runtime/error_codes.h"
#include "runtime/error_log.h"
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

// The module calls of FindObjects' search, through the call funnel, and its failures.
struct SessionSearchCalls {
  CK_SESSION_HANDLE session;
  CK_RV Init(CK_ATTRIBUTE* criteria, CK_ULONG count) const {
    return ModuleResult(Module().C_FindObjectsInit, session, criteria, count);
  }
  CK_RV Find(CK_OBJECT_HANDLE* handles, CK_ULONG max, CK_ULONG* found) const {
    return ModuleResult(Module().C_FindObjects, session, handles, max, found);
  }
  CK_RV Final() const noexcept { return ModuleResult(Module().C_FindObjectsFinal, session); }
  [[noreturn]] static void Fail(const char* /*function*/, CK_RV result) { FailWithModuleResult(result, kFindLabel); }
  // A hostile module: more handles than asked for, or a search that never ends.
  [[noreturn]] static void FailTooMany(CK_ULONG found, CK_ULONG asked) {
    LogMessage(kLogEverywhere, "C_FindObjects answered %lu objects where %lu was asked for\r\n", found, asked);
    ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kFindLabel);
  }
  [[noreturn]] static void FailTooLong() {
    LogMessage(kLogEverywhere, "The search was stopped after %lu objects\r\n", loader::kMaxObjectsPerSearch);
    ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kFindLabel);
  }
};

}  // namespace

ZtSession::ZtSession(CK_SLOT_ID slotId, const char* userPin, const char* soPin) : slotId_(slotId) {
  if (userPin == nullptr || soPin == nullptr) ThrowFailure(CKR_PIN_INCORRECT, kNullPinLabel);
  // Copied before the open, so that a failed open wipes and releases them (the user's
  // copy first) as the members go.
  soPin_ = PinCopy(soPin, kPinCopyLabel);
  userPin_ = PinCopy(userPin, kPinCopyLabel);
  CallModule(kOpenLabel, Module().C_OpenSession, slotId, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
             &sessionHandle_);
}

ZtSession::~ZtSession() {
  soPin_.Reset();
  userPin_.Reset();
  LogOut();
  // Also runs after the module was finalised at unload; the answer is ignored.
  CallModuleIgnoringResult(Module().C_CloseSession, sessionHandle_);
}

void ZtSession::SetMode(CK_USER_TYPE userType) {
  if (loginMode_ == static_cast<int32_t>(userType)) return;
  if (loginMode_ != kNobodyLoggedIn) CallModuleIgnoringResult(Module().C_Logout, sessionHandle_);
  uint8_t* pin = userType == CKU_SO ? soPin_.Bytes() : userPin_.Bytes();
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

CK_RV ZtSession::CreateObjectResult(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE* hObject) {
  return ModuleResult(Module().C_CreateObject, sessionHandle_, pTemplate, ulCount, hObject);
}

void ZtSession::CloseObject(CK_OBJECT_HANDLE hObject) {
  CallModule(kCloseObjectLabel, Module().C_DestroyObject, sessionHandle_, hObject);
}

void ZtSession::DestroyObjectIgnoringResult(CK_OBJECT_HANDLE hObject) {
  CallModuleIgnoringResult(Module().C_DestroyObject, sessionHandle_, hObject);
}

void ZtSession::GetObjectAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  CallModule(kGetAttributeLabel, Module().C_GetAttributeValue, sessionHandle_, hObject, pTemplate, ulCount);
}

CK_RV ZtSession::GetObjectAttributeResult(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  return ModuleResult(Module().C_GetAttributeValue, sessionHandle_, hObject, pTemplate, ulCount);
}

loader::AttributeRead ZtSession::ReadAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_TYPE type,
                                               FunctionRef<void*(CK_ULONG)> allocate) {
  return loader::ReadAttributeValue(
      [&](CK_ATTRIBUTE& attribute) { return GetObjectAttributeResult(hObject, &attribute, 1); },
      type, allocate);
}

CK_RV ZtSession::GenerateKeyPairResult(CK_MECHANISM* mechanism, CK_ATTRIBUTE* publicTemplate, CK_ULONG publicCount,
                                       CK_ATTRIBUTE* privateTemplate, CK_ULONG privateCount,
                                       CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey) {
  return ModuleResult(Module().C_GenerateKeyPair, sessionHandle_, mechanism, publicTemplate, publicCount,
                      privateTemplate, privateCount, publicKey, privateKey);
}

TrackedObject<ZtHandleList> ZtSession::FindObjects(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, SearchFailure onFailure) {
  TrackedObject<ZtHandleList> handles = NewTracked<ZtHandleList>(kHandleListLabel);
  loader::ObjectSearch<SessionSearchCalls> search(SessionSearchCalls{sessionHandle_}, pTemplate, ulCount);
  // A failing C_FindObjects fails the search: taking it for "nothing more" would let a
  // lookup miss an existing key or certificate and a second one be made under the name.
  // One handle at a time.
  const CK_RV searchResult = search.Collect<1>(*handles);
  if (searchResult != CKR_OK && onFailure == SearchFailure::kFailsSearch) {
    FailWithModuleResult(searchResult, kFindLabel);  // the search's destructor ends it
  }
  search.Finish();
  return handles;
}

bool ZtSession::CanListMechanisms() { return Module().C_GetMechanismList != nullptr; }

bool ZtSession::CanSign() { return Module().C_SignInit != nullptr && Module().C_Sign != nullptr; }

bool ZtSession::CanDigest() { return Module().C_DigestInit != nullptr && Module().C_Digest != nullptr; }

void ZtSession::GetMechanismList(CK_MECHANISM_TYPE* list, CK_ULONG* count, const char* label) const {
  CallModule(label, Module().C_GetMechanismList, slotId_, list, count);
}

CK_ULONG ZtSession::Sign(CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key, std::span<const uint8_t> input,
                         std::span<uint8_t> output, const char* label) {
  CK_MECHANISM signing{mechanism, nullptr, 0};
  CallModule(label, Module().C_SignInit, sessionHandle_, &signing, key);
  CK_ULONG length = output.size();
  CallModule(label, Module().C_Sign, sessionHandle_, const_cast<uint8_t*>(input.data()),
             static_cast<CK_ULONG>(input.size()), output.data(), &length);
  return length;
}

CK_ULONG ZtSession::Digest(CK_MECHANISM_TYPE mechanism, std::span<const uint8_t> input, std::span<uint8_t> output,
                           const char* label) {
  CK_MECHANISM digesting{mechanism, nullptr, 0};
  CallModule(label, Module().C_DigestInit, sessionHandle_, &digesting);
  CK_ULONG length = output.size();
  CallModule(label, Module().C_Digest, sessionHandle_, const_cast<uint8_t*>(input.data()),
             static_cast<CK_ULONG>(input.size()), output.data(), &length);
  return length;
}

bool ZtSession::CanCreateCsr() { return Module().createCSR != nullptr && Module().freeBuffer != nullptr; }

void ZtSession::CreateCsr(CK_OBJECT_HANDLE publicKey, CK_CHAR_PTR* subject, CK_ULONG subjectCount,
                          CK_CHAR_PTR* extensions, CK_ULONG extensionCount, CK_BYTE_PTR* request,
                          CK_ULONG* requestLength, const char* label) {
  CallModule(label, Module().createCSR, sessionHandle_, publicKey, subject, subjectCount, request, requestLength, 0, 0,
             0, extensions, extensionCount);
}

void ZtSession::ReleaseCsrBuffer(CK_BYTE_PTR buffer) { CallModuleIgnoringResult(Module().freeBuffer, buffer); }

}  // namespace zt

// CreateCertificateRequest: hands the subject and the extensions of a request to the
// module's createCSR, or to the library's own builder when the module has none or the
// setting asks for it, and copies the DER request into a tracked block.
#include "request/request_generation.h"

#include <cstring>
#include <span>

#include "request/library_request.h"
#include "request/request_texts.h"
#include "request/zt_cert_request_data.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/token_settings.h"
#include "token/zt_session.h"

namespace zt {
namespace {

constexpr char kFailureLabel[] =
    "ZtSession::CreateCertificateRequest_CK_OBJECT_HANDLE_ZtCertRequestData*_ULONG*_ZtException";
constexpr char kResultLabel[] = "ZtSession::CreateCertificateRequest_CK_OBJECT_HANDLE_ZtCertRequestData*_ULONG*_BYTE";

// Hands the module's buffer back on every path once a successful createCSR has filled it;
// whatever a failed call left in the pointer is not a buffer to hand back.
class ModuleBuffer {
 public:
  ModuleBuffer() = default;
  ~ModuleBuffer() {
    if (owned_ && buffer_ != nullptr) ZtSession::ReleaseCsrBuffer(buffer_);
  }
  ModuleBuffer(const ModuleBuffer&) = delete;
  ModuleBuffer& operator=(const ModuleBuffer&) = delete;

  CK_BYTE_PTR* Out() { return &buffer_; }
  // The call succeeded: the buffer is the module's to take back.
  void Own() { owned_ = true; }
  const CK_BYTE* Data() const { return owned_ ? buffer_ : nullptr; }

 private:
  CK_BYTE_PTR buffer_ = nullptr;
  bool owned_ = false;
};

// The request in a tracked block of its own.
TrackedArray<uint8_t> CopyRequest(std::span<const uint8_t> der, uint32_t* length) {
  if (der.size() > UINT32_MAX) ThrowFailure(LIBR_REQUEST_FAILED, kFailureLabel);
  TrackedArray<uint8_t> result = NewBytes(der.size(), kResultLabel);
  if (!der.empty()) std::memcpy(result.get(), der.data(), der.size());
  *length = static_cast<uint32_t>(der.size());
  return result;
}

}  // namespace

TrackedArray<uint8_t> CreateCertificateRequest(ZtSession& session, CK_OBJECT_HANDLE publicKey,
                                               const ZtCertRequestData& requestData, uint32_t* length) {
  *length = 0;
  session.RequireUser(kFailureLabel);
  // The module builds it only with both vendor functions (a request the library could not
  // hand back is not made); otherwise, or when the setting says so, the library does.
  if (!ZtSession::CanCreateCsr() || RequestBuilderSetting() == RequestBuilder::kLibrary) {
    return CopyRequest(BuildRequestInLibrary(session, publicKey, requestData), length);
  }

  ModuleBuffer request;
  CK_ULONG requestLength = 0;
  {
    ZtRequestSubject subject(requestData);
    ZtRequestExtensions extensions(requestData);
    session.CreateCsr(publicKey, subject.Texts(), subject.Count(), extensions.Texts(), extensions.Count(), request.Out(),
                      &requestLength, kFailureLabel);
    request.Own();
  }
  // A module that reports success without a buffer has produced no request: length 0.
  if (request.Data() == nullptr) requestLength = 0;
  return CopyRequest({request.Data(), requestLength}, length);
}

}  // namespace zt

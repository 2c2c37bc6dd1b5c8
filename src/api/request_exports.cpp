// The two request exports: CreateCertificateRequest makes a new container and a
// request for it (removing the key pair again when anything after its generation
// fails); CreateRequest makes a request for an existing container. Both write the
// request in the request form to the caller's path.
#include <p11-kit/pkcs11.h>

#include "api/container_keys.h"
#include "api/export_frame.h"
#include "api/export_texts.h"
#include "convert/conversions.h"
#include "request/request_generation.h"
#include "request/zt_cert_request_data.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/container_operations.h"
#include "token/zt_session.h"
#include "ztcore.h"

namespace zt {
namespace {

constexpr char kNewRequestLabel[] = "CreateCertificateRequest_ZtCertRequest*_WCHAR*_ZtException";
constexpr char kNewRequestNotProducedLabel[] = "CreateCertificateRequest_ZtCertRequestData*_WCHAR*_ZtException";
constexpr char kNewRequestDataLabel[] = "CreateCertificateRequest_ZtCertRequest*_WCHAR*_ZtCertRequestData";
constexpr char kRequestLabel[] = "CreateRequest_ZtCertRequestData*_ZtException";
constexpr char kRequestNotProducedLabel[] = "CreateRequest_ZtCertRequestData*_WCHAR*_ZtException";
constexpr char kRequestDataLabel[] = "CreateRequest_ZtCertRequest*_WCHAR*_ZtCertRequestData";

bool IsAbsent(const char16_t* text) { return text == nullptr || text[0] == 0; }

void CheckRecord(const ZtCertRequest* request, const char* label) {
  if (request == nullptr || IsAbsent(request->containerName)) ThrowFailure(LIBR_ARGUMENTS_BAD, label);
}

// The DER request for the key pair, encoded in the request form; a request the module
// did not produce fails with LIBR_REQUEST_FAILED under the given label.
TrackedArray<char> EncodedRequest(ZtSession& session, CK_OBJECT_HANDLE publicKey, const ZtCertRequestData& data,
                                  const char* notProducedLabel, uint32_t* textLength) {
  uint32_t derLength = 0;
  TrackedArray<uint8_t> der(CreateCertificateRequest(session, publicKey, data, &derLength));
  if (der == nullptr || derLength == 0) ThrowFailure(LIBR_REQUEST_FAILED, notProducedLabel);
  *textLength = 0;
  return ConvertToBase64Request(der.get(), derLength, textLength);
}

// What the work and the rollback of CreateCertificateRequest share.
struct RequestCreation {
  const ZtCertRequest* request = nullptr;
  const ZtUtf16Char* outputPath = nullptr;
  NewContainerKeys keys{};
};

}  // namespace
}  // namespace zt

using namespace zt;

extern "C" ZTCORE_API int32_t CreateCertificateRequest(const ZtCertRequest* request, const ZtUtf16Char* outputPath) {
  RequestCreation creation{request, outputPath};
  auto work = [&creation](ExportFrame& frame) {
    CheckRecord(creation.request, kNewRequestLabel);
    TrackedObject<ZtCertRequestData> data(NewRequestData(*creation.request, kNewRequestDataLabel));
    GenerateContainerKeys(frame, data->Text(ZtRequestField::kContainerName), kNewRequestLabel, creation.keys);
    uint32_t textLength = 0;
    TrackedArray<char> text =
        EncodedRequest(frame.ReachSession(), creation.keys.publicKey, *data, kNewRequestNotProducedLabel, &textLength);
    // A text that was not produced, or a null path, fails in FileWrite, after every check
    // of the token: the other failures keep their codes.
    FileWrite(creation.outputPath, text.get(), textLength);
  };
  // The rollback: the key pair made above goes again.
  auto rollback = [&creation](ZtSession& session) { RemoveContainerKeys(session, creation.keys); };
  return RunTokenExport({kNewRequestLabel, /*clearsErrorCode=*/true}, work, rollback);
}

extern "C" ZTCORE_API int32_t CreateRequest(const ZtCertRequest* request, const ZtUtf16Char* outputPath) {
  auto work = [&](ExportFrame& frame) {
    CheckRecord(request, kRequestLabel);
    TrackedObject<ZtCertRequestData> data(NewRequestData(*request, kRequestDataLabel));
    ZtSession& session = frame.ReachSession();
    TrackedArray<uint8_t> name(ConvertToUtf8(data->Text(ZtRequestField::kContainerName)));
    frame.LogIn();
    if (FindContainerObject(session, CKO_PRIVATE_KEY, AsText(name)) == 0) {
      ThrowFailure(LIBR_CONTAINER_NOT_FOUND, kRequestLabel);
    }
    CK_OBJECT_HANDLE publicKey = FindContainerObject(session, CKO_PUBLIC_KEY, AsText(name));
    if (publicKey == 0) ThrowFailure(LIBR_CONTAINER_NOT_FOUND, kRequestLabel);
    uint32_t textLength = 0;
    TrackedArray<char> text = EncodedRequest(session, publicKey, *data, kRequestNotProducedLabel, &textLength);
    if (text == nullptr || textLength == 0) ThrowFailure(LIBR_CONVERSION_FAILED, kRequestLabel);
    // A null path fails here too, after the checks of the container.
    FileWrite(outputPath, text.get(), textLength);
  };
  return RunTokenExport({kRequestLabel, /*clearsErrorCode=*/false}, work);
}

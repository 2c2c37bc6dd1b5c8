// GetCertificate and SetCertificateToContainer: a container's certificate to a file in
// the certificate form, and a certificate file (DER, plain base64 or PEM) into its
// container after the key match check. Both run in the common frame of the token
// exports; every block they make is owned here and released on every path.
#include <climits>
#include <cstdint>
#include <utility>

#include "api/container_key_match.h"
#include "api/export_frame.h"
#include "api/export_texts.h"
#include "convert/certificate_key.h"
#include "convert/conversions.h"
#include "runtime/allocation_registry.h"
#include "runtime/catch_clauses.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/container_operations.h"
#include "token/token_lock.h"
#include "ztcore.h"

namespace zt {
namespace {

constexpr const char* kGetCertificateLabel = "GetCertificate_WCHAR*_WCHAR*_ZtException";
constexpr const char* kSetCertificateLabel = "SetCertificateToContainer_WCHAR*_WCHAR*_ZtExcception";
// Far above any certificate (a few kilobytes); a larger file is refused before it is read.
constexpr uint32_t kLargestCertificateFile = 1024 * 1024;
constexpr const char* kEmptyCertificateFileLabel = "SetCertificateToContainer_CHAR*_CHAR*_ZtExcception";

void WriteContainerCertificate(ExportFrame& frame, const char16_t* containerName, const char16_t* outputPath) {
  if (containerName == nullptr) ThrowFailure(LIBR_ARGUMENTS_BAD, kGetCertificateLabel);
  ZtSession& session = frame.ReachSession();
  TrackedArray<uint8_t> name(ConvertToUtf8(containerName));
  frame.LogIn();

  CK_ULONG valueLength = 0;
  TrackedArray<uint8_t> value(GetCertificate(session, AsText(name), valueLength));
  // The encoder takes a 32-bit length; a longer value cannot be a certificate we wrote.
  if (value == nullptr || valueLength == 0 || valueLength > UINT32_MAX) {
    ThrowFailure(LIBR_CERT_READ_FAILED, kGetCertificateLabel);
  }
  uint32_t textLength = 0;
  TrackedArray<char> text(ConvertToBase64Certificate(value.get(), static_cast<uint32_t>(valueLength), &textLength));
  value.reset();
  if (text == nullptr || textLength == 0) ThrowFailure(LIBR_CONVERSION_FAILED, kGetCertificateLabel);
  FileWrite(outputPath, text.get(), textLength);
}

// Destroys a certificate of the name, if there is one. Its own failure is logged like a
// rollback's; the creation's failure is the one that leaves the export.
void RemoveCertificateLeftBehind(ZtSession& session, const char* name) noexcept {
  const LastErrorCodeKeeper creationFailure;
  RunWithCatchClauses([&] {
    const CK_OBJECT_HANDLE left = FindContainerObject(session, CKO_CERTIFICATE, name);
    if (left != CK_INVALID_HANDLE) session.CloseObject(left);
  });
}

void InstallCertificateFile(ExportFrame& frame, const char16_t* certificatePath, const char16_t* containerName) {
  if (certificatePath == nullptr || containerName == nullptr) ThrowFailure(LIBR_ARGUMENTS_BAD, kSetCertificateLabel);
  uint32_t fileSize = 0;
  TrackedArray<uint8_t> fileContent(FileRead(certificatePath, &fileSize, kLargestCertificateFile));
  if (fileContent == nullptr || fileSize == 0) ThrowFailure(LIBR_FILE_ERROR, kEmptyCertificateFileLabel);
  const CertificateBytes certificate = CertificateBytesOfFile(std::move(fileContent), fileSize);

  const TrackedArray<char> objectLabel = NewIdentifierText();

  ZtSession& session = frame.ReachSession();
  frame.LogIn();
  const TrackedArray<uint8_t> name(ConvertToUtf8(containerName));
  // From the checks (one certificate per container among them) to the creation.
  const TokenLock lock(frame.ReachToken(), kSetCertificateLabel);
  const uint32_t code = CheckKeyMatch(session, AsText(name), certificate.data.get(), certificate.size);
  if (code != 0) ThrowFailure(code, kSetCertificateLabel);
  try {
    ImportCertificate(session, AsText(name), objectLabel.get(), certificate.data.get(), certificate.size);
  } catch (ZtException*) {
    // A module may report a failure and still have made the object; left there it would
    // block the container. Under the lock, a certificate of the name can only be this one.
    RemoveCertificateLeftBehind(session, AsText(name));
    throw;
  }
}

}  // namespace
}  // namespace zt

extern "C" {

ZTCORE_API int32_t GetCertificate(const ZtUtf16Char* containerName, const ZtUtf16Char* outputPath) {
  return zt::RunTokenExport({zt::kGetCertificateLabel, /*clearsErrorCode=*/false}, [&](zt::ExportFrame& frame) {
    zt::WriteContainerCertificate(frame, containerName, outputPath);
  });
}

ZTCORE_API int32_t SetCertificateToContainer(const ZtUtf16Char* certificatePath, const ZtUtf16Char* containerName) {
  return zt::RunTokenExport({zt::kSetCertificateLabel, /*clearsErrorCode=*/true}, [&](zt::ExportFrame& frame) {
    zt::InstallCertificateFile(frame, certificatePath, containerName);
  });
}

}  // extern "C"

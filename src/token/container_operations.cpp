// The container operations on a session: the GOST key pair of a container, finding a
// container's object of one class, reading its public key and certificate values, and
// storing a certificate into it. A container's objects share its name as CKA_ID. Keys and
// certificates are made with the templates ZTCORE_TEMPLATES chooses (token/template_choice.h).
#include "token/container_operations.h"

#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include <cstring>
#include <optional>
#include <span>

#include "convert/certificate_names.h"
#include "loader/two_call_reads.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "token/attribute_template.h"
#include "token/key_settings.h"
#include "token/module_call.h"
#include "token/template_choice.h"

namespace zt {
namespace {

constexpr const char* kGenerateKeysLabel =
    "ZtSession::GenerateKeys_CHAR*_CHAR*_CHAR*_CHAR*_CK_OBJECT_HANDLE*_CK_OBJECT_HANDLE*_ZtException";
constexpr const char* kFindContainerLabel = "ZtSession::FindContainerObject_ULONG_CHAR*_ZtException";
constexpr const char* kCreateObjectLabel = "ZtSession::CreateObject_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException";

struct ValueReadLabels {
  const char* failure;
  const char* block;
};

// CKA_VALUE of the container's object of the class, in two calls (length, then value); a
// refusal of the module fails with its code as every attribute read of the session does.
TrackedArray<uint8_t> ReadContainerValue(ZtSession& session, CK_OBJECT_CLASS objectClass, const char* containerName,
                                         CK_ULONG& length, const ValueReadLabels& labels) {
  CK_OBJECT_HANDLE handle = FindContainerObject(session, objectClass, containerName);
  if (handle == CK_INVALID_HANDLE) ThrowFailure(LIBR_CONTAINER_NOT_FOUND, labels.failure);
  TrackedArray<uint8_t> block;
  const loader::AttributeRead read = loader::ReadAttributeValue(
      [&](CK_ATTRIBUTE& value) {
        session.GetObjectAttribute(handle, &value, 1);
        return CKR_OK;
      },
      CKA_VALUE,
      [&](CK_ULONG size) {
        block = NewBytes(size, labels.block);
        return block.get();
      });
  using Outcome = loader::AttributeRead::Outcome;
  if (read.outcome == Outcome::kTooLarge) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, labels.failure);
  if (read.outcome != Outcome::kRead) ThrowFailure(CKR_ATTRIBUTE_TYPE_INVALID, labels.failure);
  length = read.length;
  return block;
}

void FillSpecifiedCertificateTemplate(AttributeTemplate& certificateTemplate, const char* containerName,
                                      const char* label, const uint8_t* certificate, CK_ULONG length) {
  certificateTemplate.AddUlong(CKA_CLASS, CKO_CERTIFICATE);
  certificateTemplate.AddBool(CKA_TOKEN, CK_TRUE);
  certificateTemplate.AddText(CKA_ID, containerName);
  certificateTemplate.AddBytes(CKA_VALUE, certificate, length);
  if (label != nullptr) certificateTemplate.AddText(CKA_LABEL, label);
}

// The specified template with the certificate type and the names an X.509 certificate
// object must or may carry, taken from the DER.
void FillStandardCertificateTemplate(AttributeTemplate& certificateTemplate, const char* containerName,
                                     const char* label, const uint8_t* certificate, CK_ULONG length) {
  const std::optional<CertificateNames> names = ReadCertificateNames(certificate, length);
  // The key match check has decoded the same bytes before.
  if (!names) ThrowFailure(LIBR_LIBRARY_ERROR, kCreateObjectLabel);
  certificateTemplate.AddUlong(CKA_CLASS, CKO_CERTIFICATE);
  certificateTemplate.AddBool(CKA_TOKEN, CK_TRUE);
  certificateTemplate.AddUlong(CKA_CERTIFICATE_TYPE, CKC_X_509);
  certificateTemplate.AddText(CKA_ID, containerName);
  certificateTemplate.AddBytes(CKA_VALUE, certificate, length);
  if (label != nullptr) certificateTemplate.AddText(CKA_LABEL, label);
  certificateTemplate.AddBytes(CKA_SUBJECT, names->subject.data(), names->subject.size());
  certificateTemplate.AddBytes(CKA_ISSUER, names->issuer.data(), names->issuer.size());
  certificateTemplate.AddBytes(CKA_SERIAL_NUMBER, names->serialNumber.data(), names->serialNumber.size());
}

}  // namespace

void GenerateKeys(ZtSession& session, const char* privateKeyId, const char* publicKeyId, const char* privateKeyLabel,
                  const char* publicKeyLabel, CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey) {
  // Init has checked the settings; one changed since is refused here.
  const std::optional<KeySettings> settings = KeySettingsInForce();
  if (!settings) ThrowFailure(LIBR_ARGUMENTS_BAD, kGenerateKeysLabel);
  CK_MECHANISM mechanism{KeyPairMechanismOf(settings->algorithm), nullptr, 0};
  session.RequireUser(kGenerateKeysLabel);
  auto generate = [&](TemplateSet set) {
    AttributeTemplate publicTemplate;
    AttributeTemplate privateTemplate;
    if (set == TemplateSet::kSpecified) {
      FillKeyTemplate(publicTemplate, *settings, publicKeyId, CKA_ENCRYPT, publicKeyLabel);
      FillKeyTemplate(privateTemplate, *settings, privateKeyId, CKA_DECRYPT, privateKeyLabel);
    } else {
      FillStandardPublicKeyTemplate(publicTemplate, *settings, publicKeyId, publicKeyLabel);
      FillStandardPrivateKeyTemplate(privateTemplate, privateKeyId, privateKeyLabel);
    }
    return session.GenerateKeyPairResult(&mechanism, publicTemplate.Attributes(), publicTemplate.Count(),
                                         privateTemplate.Attributes(), privateTemplate.Count(), publicKey, privateKey);
  };
  // A refused call should have made nothing; whatever handles it wrote are removed before
  // the retry, so that the export's rollback sees only the retry's keys.
  auto discardRefused = [&] {
    for (CK_OBJECT_HANDLE* handle : {publicKey, privateKey}) {
      if (*handle != CK_INVALID_HANDLE) session.DestroyObjectIgnoringResult(*handle);
      *handle = CK_INVALID_HANDLE;
    }
  };
  *publicKey = *privateKey = CK_INVALID_HANDLE;
  const CK_RV result = SendWithChosenTemplates(TemplateKind::kKeys, generate, discardRefused);
  if (result != CKR_OK) FailWithModuleResult(result, kGenerateKeysLabel);
  // A success without two handles made nothing the caller can reach: a failure of the
  // module. Whichever handle it did give is removed by the caller's rollback.
  if (*publicKey == CK_INVALID_HANDLE || *privateKey == CK_INVALID_HANDLE) {
    ThrowFailure(CKR_FUNCTION_FAILED, kGenerateKeysLabel);
  }
}

CK_OBJECT_HANDLE FindContainerObject(ZtSession& session, CK_OBJECT_CLASS objectClass, const char* containerName) {
  session.RequireUser(kFindContainerLabel);
  AttributeTemplate search;
  search.AddUlong(CKA_CLASS, objectClass);
  search.AddText(CKA_ID, containerName);
  TrackedObject<ZtHandleList> handles = session.FindObjects(search.Attributes(), search.Count());
  if (handles->empty()) return CK_INVALID_HANDLE;
  if (handles->size() > 1) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kFindContainerLabel);
  return handles->front();
}

TrackedArray<uint8_t> GetPublicKey(ZtSession& session, const char* containerName, CK_ULONG& length) {
  return ReadContainerValue(
      session, CKO_PUBLIC_KEY, containerName, length,
      {"ZtSession::GetPublicKey_CHAR*_ULONG&_ZtException", "ZtSession::GetPublicKey_CHAR*_ULONG&_BYTE"});
}

TrackedArray<uint8_t> GetCertificate(ZtSession& session, const char* containerName, CK_ULONG& length) {
  return ReadContainerValue(
      session, CKO_CERTIFICATE, containerName, length,
      {"ZtSession::GetCertificate_CHAR*_ULONG&_ZtException", "ZtSession::GetCertificate_CHAR*_ULONG&_BYTE"});
}

CK_OBJECT_HANDLE ImportCertificate(ZtSession& session, const char* containerName, const char* label,
                                   const uint8_t* certificate, CK_ULONG length) {
  session.RequireUser(kCreateObjectLabel);
  CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
  auto create = [&](TemplateSet set) {
    AttributeTemplate certificateTemplate;
    if (set == TemplateSet::kSpecified) {
      FillSpecifiedCertificateTemplate(certificateTemplate, containerName, label, certificate, length);
    } else {
      FillStandardCertificateTemplate(certificateTemplate, containerName, label, certificate, length);
    }
    return session.CreateObjectResult(certificateTemplate.Attributes(), certificateTemplate.Count(), &handle);
  };
  auto discardRefused = [&] {
    if (handle != CK_INVALID_HANDLE) session.DestroyObjectIgnoringResult(handle);
    handle = CK_INVALID_HANDLE;
  };
  const CK_RV result = SendWithChosenTemplates(TemplateKind::kCertificate, create, discardRefused);
  if (result != CKR_OK) FailWithModuleResult(result, kCreateObjectLabel);
  return handle;
}

}  // namespace zt

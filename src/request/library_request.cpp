// Building a request in the library: read the public key, find the private key of the
// pair by its CKA_ID, assemble the body, have the token sign it, complete the request.
#include "request/library_request.h"

#include "request/request_body.h"
#include "request/request_public_key.h"
#include "request/request_signing.h"
#include "request/request_texts.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/attribute_template.h"
#include "token/zt_session.h"

namespace zt {
namespace {

constexpr char kPrivateKeyLabel[] = "BuildRequestInLibrary_CK_OBJECT_HANDLE_ZtException";

CK_OBJECT_HANDLE PrivateKeyOfPair(ZtSession& session, const RequestPublicKey& key) {
  AttributeTemplate search;
  search.AddUlong(CKA_CLASS, CKO_PRIVATE_KEY);
  search.AddBytes(CKA_ID, key.id.data(), key.id.size());
  TrackedObject<ZtHandleList> handles = session.FindObjects(search.Attributes(), search.Count());
  if (handles->empty()) ThrowFailure(CKR_KEY_HANDLE_INVALID, kPrivateKeyLabel);
  if (handles->size() > 1) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kPrivateKeyLabel);
  return handles->front();
}

}  // namespace

std::vector<uint8_t> BuildRequestInLibrary(ZtSession& session, CK_OBJECT_HANDLE publicKey,
                                           const ZtCertRequestData& requestData) {
  RequestPublicKey key = ReadRequestPublicKey(session, publicKey);
  CK_OBJECT_HANDLE privateKey = PrivateKeyOfPair(session, key);
  // Exactly the texts the module's createCSR would be handed.
  ZtRequestSubject subject(requestData);
  ZtRequestExtensions extensions(requestData);
  RequestBody body(subject.Texts(), subject.Count(), extensions.Texts(), extensions.Count(), key);
  std::vector<uint8_t> toBeSigned = body.ToBeSigned();
  std::vector<uint8_t> signature = SignOnToken(session, privateKey, *key.algorithm, toBeSigned);
  return body.Signed(signature);
}

}  // namespace zt

// Signing a request body on the token. The module's mechanism list decides the way; the
// optional functions it needs (C_GetMechanismList, C_SignInit, C_Sign, C_DigestInit,
// C_Digest) were bound with the module when it has them, and the session calls them.
#include "request/request_signing.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "request/openssl_owner.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/zt_session.h"

namespace zt {
namespace {

constexpr char kSignLabel[] = "SignOnToken_CK_OBJECT_HANDLE_GostAlgorithm_BYTE*_ZtException";
constexpr char kDigestLabel[] = "HostDigest_GostAlgorithm_BYTE*_ZtException";
// The GOST provider's name; it is loaded into a library context of our own, so the
// host program's OpenSSL set-up is neither used nor changed.
constexpr char kGostProvider[] = "gostprov";
// Far more mechanisms than any token has; keeps a module's count from sizing a huge list.
constexpr CK_ULONG kMaxMechanisms = 4096;

using Bytes = std::vector<uint8_t>;
using MechanismList = std::vector<CK_MECHANISM_TYPE>;

// The module's mechanisms for the session's slot; nothing when it cannot list them.
std::optional<MechanismList> Mechanisms(const ZtSession& session) {
  if (!ZtSession::CanListMechanisms()) return std::nullopt;
  CK_ULONG count = 0;
  session.GetMechanismList(nullptr, &count, kSignLabel);
  if (count > kMaxMechanisms) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kSignLabel);
  MechanismList mechanisms(count);
  session.GetMechanismList(mechanisms.data(), &count, kSignLabel);
  mechanisms.resize(std::min<std::size_t>(count, mechanisms.size()));
  return mechanisms;
}

bool Offers(const MechanismList& mechanisms, CK_MECHANISM_TYPE type) {
  return std::find(mechanisms.begin(), mechanisms.end(), type) != mechanisms.end();
}

// A module that answers with another size than the algorithm's has not made a GOST value of it.
void RequireSize(CK_ULONG length, std::size_t size) {
  if (length != size) ThrowFailure(LIBR_REQUEST_FAILED, kSignLabel);
}

Bytes TokenDigest(ZtSession& session, const GostAlgorithm& algorithm, std::span<const uint8_t> data) {
  Bytes output(algorithm.digestSize);
  RequireSize(session.Digest(algorithm.digest, data, output, kSignLabel), output.size());
  return output;
}

Bytes Sign(ZtSession& session, CK_OBJECT_HANDLE privateKey, const GostAlgorithm& algorithm, CK_MECHANISM_TYPE type,
           std::span<const uint8_t> input) {
  Bytes output(algorithm.valueSize);
  RequireSize(session.Sign(type, privateKey, input, output, kSignLabel), output.size());
  return output;
}

// OSSL_PROVIDER_unload answers whether it unloaded; an owner's release has nothing to do with that.
void UnloadProvider(OSSL_PROVIDER* provider) { (void)OSSL_PROVIDER_unload(provider); }

}  // namespace

Bytes HostDigest(const GostAlgorithm& algorithm, std::span<const uint8_t> data) {
  OpenSslPtr<OSSL_LIB_CTX, OSSL_LIB_CTX_free> context(OSSL_LIB_CTX_new());
  OpenSslPtr<OSSL_PROVIDER, UnloadProvider> provider(context ? OSSL_PROVIDER_load(context.get(), kGostProvider)
                                                             : nullptr);
  OpenSslPtr<EVP_MD, EVP_MD_free> digest(provider ? EVP_MD_fetch(context.get(), algorithm.hostDigestName, nullptr)
                                                  : nullptr);
  OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free> digesting(EVP_MD_CTX_new());
  Bytes output(algorithm.digestSize);
  unsigned int length = 0;
  const bool done = digest && digesting && EVP_DigestInit_ex(digesting.get(), digest.get(), nullptr) == 1 &&
                    EVP_DigestUpdate(digesting.get(), data.data(), data.size()) == 1 &&
                    EVP_DigestFinal_ex(digesting.get(), output.data(), &length) == 1 && length == output.size();
  ERR_clear_error();
  if (!done) ThrowFailure(LIBR_CRYPTO_LIBS_FAILED, kDigestLabel);
  return output;
}

Bytes SignOnToken(ZtSession& session, CK_OBJECT_HANDLE privateKey, const GostAlgorithm& algorithm,
                  std::span<const uint8_t> data) {
  if (!ZtSession::CanSign()) ThrowFailure(CKR_FUNCTION_NOT_SUPPORTED, kSignLabel);
  const std::optional<MechanismList> listed = Mechanisms(session);
  // A module that cannot list its mechanisms is asked for the one-step mechanism.
  if (!listed || Offers(*listed, algorithm.signWithHash)) {
    return Sign(session, privateKey, algorithm, algorithm.signWithHash, data);
  }
  const MechanismList& mechanisms = *listed;
  if (!Offers(mechanisms, algorithm.signDigest)) ThrowFailure(CKR_MECHANISM_INVALID, kSignLabel);
  const bool digestOnToken = Offers(mechanisms, algorithm.digest) && ZtSession::CanDigest();
  Bytes digest = digestOnToken ? TokenDigest(session, algorithm, data) : HostDigest(algorithm, data);
  return Sign(session, privateKey, algorithm, algorithm.signDigest, digest);
}

}  // namespace zt

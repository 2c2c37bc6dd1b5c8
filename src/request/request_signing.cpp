// Signing a request body on the token. The module's mechanism list decides the way; the
// optional functions it needs (C_GetMechanismList, C_SignInit, C_Sign, C_DigestInit,
// C_Digest) were bound with the module when it has them.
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
#include "token/token_module.h"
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
  const ZtModuleFunctions& module = Module();
  if (module.C_GetMechanismList == nullptr) return std::nullopt;
  CK_ULONG count = 0;
  CallModule(kSignLabel, module.C_GetMechanismList, session.SlotId(), nullptr, &count);
  if (count > kMaxMechanisms) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kSignLabel);
  MechanismList mechanisms(count);
  CallModule(kSignLabel, module.C_GetMechanismList, session.SlotId(), mechanisms.data(), &count);
  mechanisms.resize(std::min<std::size_t>(count, mechanisms.size()));
  return mechanisms;
}

bool Offers(const MechanismList& mechanisms, CK_MECHANISM_TYPE type) {
  return std::find(mechanisms.begin(), mechanisms.end(), type) != mechanisms.end();
}

// One single-part call of the module into an output of the expected size.
template <typename Function>
Bytes SinglePart(Function function, const ZtSession& session, std::span<const uint8_t> input, std::size_t size) {
  Bytes output(size);
  CK_ULONG length = output.size();
  CallModule(kSignLabel, function, session.Handle(), const_cast<uint8_t*>(input.data()),
             static_cast<CK_ULONG>(input.size()), output.data(), &length);
  // A module that answers with another size has not made a GOST value of this algorithm.
  if (length != size) ThrowFailure(LIBR_REQUEST_FAILED, kSignLabel);
  return output;
}

Bytes TokenDigest(const ZtSession& session, const GostAlgorithm& algorithm, std::span<const uint8_t> data) {
  const ZtModuleFunctions& module = Module();
  CK_MECHANISM mechanism{algorithm.digest, nullptr, 0};
  CallModule(kSignLabel, module.C_DigestInit, session.Handle(), &mechanism);
  return SinglePart(module.C_Digest, session, data, algorithm.digestSize);
}

Bytes Sign(const ZtSession& session, CK_OBJECT_HANDLE privateKey, const GostAlgorithm& algorithm,
           CK_MECHANISM_TYPE type, std::span<const uint8_t> input) {
  const ZtModuleFunctions& module = Module();
  CK_MECHANISM mechanism{type, nullptr, 0};
  CallModule(kSignLabel, module.C_SignInit, session.Handle(), &mechanism, privateKey);
  return SinglePart(module.C_Sign, session, input, algorithm.valueSize);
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
  const ZtModuleFunctions& module = Module();
  if (module.C_SignInit == nullptr || module.C_Sign == nullptr) ThrowFailure(CKR_FUNCTION_NOT_SUPPORTED, kSignLabel);
  const std::optional<MechanismList> listed = Mechanisms(session);
  // A module that cannot list its mechanisms is asked for the one-step mechanism.
  if (!listed || Offers(*listed, algorithm.signWithHash)) {
    return Sign(session, privateKey, algorithm, algorithm.signWithHash, data);
  }
  const MechanismList& mechanisms = *listed;
  if (!Offers(mechanisms, algorithm.signDigest)) ThrowFailure(CKR_MECHANISM_INVALID, kSignLabel);
  const bool digestOnToken =
      Offers(mechanisms, algorithm.digest) && module.C_DigestInit != nullptr && module.C_Digest != nullptr;
  Bytes digest = digestOnToken ? TokenDigest(session, algorithm, data) : HostDigest(algorithm, data);
  return Sign(session, privateKey, algorithm, algorithm.signDigest, digest);
}

}  // namespace zt

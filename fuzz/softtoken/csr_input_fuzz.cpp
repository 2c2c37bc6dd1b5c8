// Fuzz target over createCSR's input: texts cut at each NUL, the first half subject
// pairs (OID, value), the second extension pairs (name, value), signed with one key made
// once. A request is built or refused with CKR_ARGUMENTS_BAD and a reason; nothing else.
#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/gost_crypto.h"
#include "csr/certificate_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ztsoft::crypto::GostKeyPair pair = [] {
    ztsoft::crypto::EnsureCryptoReady();
    return ztsoft::crypto::GenerateKeyPair(ztsoft::crypto::GostParamSet::CryptoProA);
  }();
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size && texts.size() <= 64; ++i) {
    if (data[i] == 0) {
      texts.emplace_back();
    } else {
      texts.back() += static_cast<char>(data[i]);
    }
  }
  const std::size_t pairs = texts.size() / 2;
  ztsoft::csr::TextPairs subject;
  ztsoft::csr::TextPairs extensions;
  for (std::size_t i = 0; i < pairs; ++i) {
    (i < (pairs + 1) / 2 ? subject : extensions).emplace_back(texts[2 * i], texts[2 * i + 1]);
  }
  ztsoft::crypto::Bytes der;
  std::string reason;
  const CK_RV rv = ztsoft::csr::BuildCertificateRequest(ztsoft::crypto::GostParamSet::CryptoProA, pair.privateKey,
                                                        pair.publicKey, subject, extensions, &der, &reason);
  if (rv == CKR_OK ? der.empty() : (rv != CKR_ARGUMENTS_BAD || reason.empty())) std::abort();
  return 0;
}

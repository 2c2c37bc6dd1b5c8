// Checksums of stored records: SHA-256 over the parts in turn.
#include <openssl/evp.h>

#include "crypto/gost_crypto.h"
#include "crypto/openssl_handles.h"

namespace ztsoft::crypto {

Bytes RecordChecksum(std::initializer_list<ByteView> parts) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw CryptoError("SHA-256 cannot start");
  for (ByteView part : parts) {
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) throw CryptoError("SHA-256 failed");
  }
  Bytes checksum(kRecordChecksumSize);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), checksum.data(), &length) != 1 || length != checksum.size()) {
    throw CryptoError("SHA-256 failed");
  }
  return checksum;
}

}  // namespace ztsoft::crypto

// Random bytes and the protection of secrets at rest: PBKDF2-HMAC-SHA256 turns a PIN into
// a key; AES-256-GCM seals a secret under it as nonce || ciphertext || tag, with the
// associated data (what the secret belongs to) bound into the tag; HMAC-SHA256 makes
// keyed hashes.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

#include "crypto/gost_crypto.h"
#include "crypto/openssl_handles.h"

namespace ztsoft::crypto {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

int CheckedLength(std::size_t size, const char* what) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw CryptoError(std::string(what) + " is too long");
  return static_cast<int>(size);
}

void RequireKey(const SecretBytes& key) {
  if (key.size() != kKeySize) throw CryptoError("the sealing key must be 32 bytes");
}

// Starts AES-256-GCM for one direction with a 12-byte nonce and feeds the associated data.
CipherCtxPtr StartGcm(bool encrypt, const SecretBytes& key, const uint8_t* nonce, ByteView associatedData) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw CryptoError("out of memory for a cipher context");
  int ok = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0);
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr);
  ok = ok && EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce, encrypt ? 1 : 0);
  int outLength = 0;
  if (ok && !associatedData.empty()) {
    ok = EVP_CipherUpdate(ctx.get(), nullptr, &outLength, associatedData.data(),
                          CheckedLength(associatedData.size(), "associated data"));
  }
  if (!ok) throw CryptoError("AES-256-GCM could not be started");
  return ctx;
}

}  // namespace

void FillRandom(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    if (RAND_bytes(bytes, chunk) != 1) throw CryptoError("the random generator failed");
    bytes += chunk;
    size -= static_cast<std::size_t>(chunk);
  }
}

SecretBytes DeriveKeyFromPin(ByteView pin, ByteView salt, uint32_t iterations) {
  if (iterations == 0 || iterations > static_cast<uint32_t>(INT_MAX)) {
    throw CryptoError("PBKDF2 iteration count out of range");
  }
  SecretBytes key(kKeySize);
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(pin.data()), CheckedLength(pin.size(), "PIN"), salt.data(),
                        CheckedLength(salt.size(), "salt"), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(kKeySize), key.data()) != 1) {
    throw CryptoError("PBKDF2-HMAC-SHA256 failed");
  }
  return key;
}

Bytes Seal(const SecretBytes& key, ByteView plaintext, ByteView associatedData) {
  RequireKey(key);
  const int plainLength = CheckedLength(plaintext.size(), "plaintext");
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - kNonceSize - kTagSize) {
    throw CryptoError("plaintext is too long");
  }
  Bytes sealed(kNonceSize + plaintext.size() + kTagSize);
  FillRandom(sealed.data(), kNonceSize);
  CipherCtxPtr ctx = StartGcm(true, key, sealed.data(), associatedData);
  uint8_t* out = sealed.data() + kNonceSize;
  int written = 0;
  int finalWritten = 0;
  int ok = plainLength == 0 || EVP_EncryptUpdate(ctx.get(), out, &written, plaintext.data(), plainLength);
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + written, &finalWritten);
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plaintext.size());
  if (!ok) throw CryptoError("AES-256-GCM encryption failed");
  return sealed;
}

std::optional<SecretBytes> Open(const SecretBytes& key, ByteView sealed, ByteView associatedData) {
  RequireKey(key);
  if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t cipherSize = sealed.size() - kNonceSize - kTagSize;
  const int cipherLength = CheckedLength(cipherSize, "sealed data");
  CipherCtxPtr ctx = StartGcm(false, key, sealed.data(), associatedData);
  SecretBytes plain(cipherSize);
  // GCM needs a writable tag buffer even though it only reads it.
  uint8_t tag[kTagSize];
  std::memcpy(tag, sealed.data() + kNonceSize + cipherSize, kTagSize);
  int written = 0;
  int finalWritten = 0;
  int ok = cipherLength == 0 ||
           EVP_DecryptUpdate(ctx.get(), plain.data(), &written, sealed.data() + kNonceSize, cipherLength);
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag);
  if (!ok) throw CryptoError("AES-256-GCM decryption failed");
  // A wrong key, a changed byte or other associated data all fail here.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &finalWritten) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  return plain;
}

SecretBytes KeyedHash(const SecretBytes& key, std::initializer_list<ByteView> parts) {
  MacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  MacCtxPtr ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1) throw CryptoError("HMAC cannot start");
  for (ByteView part : parts) {
    if (!part.empty() && EVP_MAC_update(ctx.get(), part.data(), part.size()) != 1) throw CryptoError("HMAC failed");
  }
  SecretBytes hash(kKeySize);
  std::size_t length = 0;
  if (EVP_MAC_final(ctx.get(), hash.data(), &length, hash.size()) != 1 || length != hash.size()) {
    throw CryptoError("HMAC failed");
  }
  return hash;
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ztsoft::crypto

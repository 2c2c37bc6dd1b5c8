// Argon2id of a PIN, computed in this thread (the lanes one after another): a module
// starts no threads of its own inside its caller's process.
#include <argon2.h>

#include <limits>
#include <new>
#include <string>

#include "crypto/gost_crypto.h"

namespace ztsoft::crypto {
namespace {

constexpr std::size_t kKeySize = 32;

uint32_t CheckedLength(std::size_t size, const char* what) {
  if (size > std::numeric_limits<uint32_t>::max()) throw CryptoError(std::string(what) + " is too long");
  return static_cast<uint32_t>(size);
}

}  // namespace

SecretBytes DeriveKeyArgon2id(ByteView pin, ByteView salt, const Argon2idCost& cost) {
  SecretBytes key(kKeySize);
  argon2_context context{};
  context.out = key.data();
  context.outlen = static_cast<uint32_t>(key.size());
  // Read only: no flag asks the library to clear them.
  context.pwd = const_cast<uint8_t*>(pin.data());
  context.pwdlen = CheckedLength(pin.size(), "PIN");
  context.salt = const_cast<uint8_t*>(salt.data());
  context.saltlen = CheckedLength(salt.size(), "salt");
  context.t_cost = cost.passes;
  context.m_cost = cost.memoryKiB;
  context.lanes = cost.lanes;
  context.threads = 1;
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int result = argon2id_ctx(&context);
  if (result == ARGON2_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (result != ARGON2_OK) throw CryptoError(std::string("Argon2id failed: ") + argon2_error_message(result));
  return key;
}

}  // namespace ztsoft::crypto

// The verified user PIN of a token.
#include "core/verified_pins.h"

#include "crypto/gost_crypto.h"

namespace ztsoft::core {
namespace {

constexpr std::size_t kHashKeySize = 32;

}  // namespace

crypto::SecretBytes VerifiedPins::HashOf(ByteView record, ByteView pin) const {
  // The record's length first, so that no record and PIN pair reads as another.
  const uint64_t recordSize = record.size();
  const auto* sizeBytes = reinterpret_cast<const uint8_t*>(&recordSize);
  return crypto::KeyedHash(hashKey_, {ByteView(sizeBytes, sizeof recordSize), record, pin});
}

std::optional<crypto::SecretBytes> VerifiedPins::Recognise(ByteView record, ByteView pin) const {
  if (hash_.empty()) return std::nullopt;
  const crypto::SecretBytes hash = HashOf(record, pin);
  if (!crypto::ConstantTimeEqual(ByteView(hash.data(), hash.size()), ByteView(hash_.data(), hash_.size()))) {
    return std::nullopt;
  }
  return tokenKey_;
}

void VerifiedPins::Remember(ByteView record, ByteView pin, const crypto::SecretBytes& tokenKey) {
  if (hashKey_.empty()) {
    crypto::SecretBytes key(kHashKeySize);
    crypto::FillRandom(key.data(), key.size());
    hashKey_ = std::move(key);
  }
  hash_ = HashOf(record, pin);
  tokenKey_ = tokenKey;
}

void VerifiedPins::Forget() {
  hash_ = crypto::SecretBytes();
  tokenKey_ = crypto::SecretBytes();
}

}  // namespace ztsoft::core

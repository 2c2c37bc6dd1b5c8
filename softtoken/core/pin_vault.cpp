// PIN records.
#include "core/pin_vault.h"

#include <utility>

namespace ztsoft::core {
namespace {

constexpr std::size_t kSaltSize = 16;
// Form 1: PBKDF2 (earlier stores). Form 2: Argon2id.
constexpr uint8_t kPbkdf2Form = 1;
constexpr uint8_t kArgon2idForm = 2;
constexpr uint32_t kMaxPbkdf2Rounds = 10'000'000;
// Bounds on a record's Argon2id cost: what a damaged or hostile store may ask of a login.
constexpr uint32_t kMaxPasses = 16;
constexpr uint32_t kMaxLanes = 16;
constexpr uint32_t kMaxMemoryKiB = 1024 * 1024;

// Binds a sealed token key to its form and role, so a user record cannot stand in for the SO's.
Bytes AssociatedData(uint8_t form, PinRole role) {
  return Bytes{'z', 't', 'p', 'i', 'n', form, static_cast<uint8_t>(role)};
}

void AppendLittleEndian(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes NewSalt() {
  Bytes salt(kSaltSize);
  crypto::FillRandom(salt.data(), salt.size());
  return salt;
}

// The record: its header (form, then the derivation cost), the salt, and the token key
// sealed under the key derived from the PIN with that salt.
Bytes SealRecord(Bytes header, ByteView salt, const crypto::SecretBytes& wrappingKey,
                 const crypto::SecretBytes& tokenKey, PinRole role) {
  Bytes sealed =
      crypto::Seal(wrappingKey, ByteView(tokenKey.data(), tokenKey.size()), AssociatedData(header.front(), role));
  header.insert(header.end(), salt.begin(), salt.end());
  header.insert(header.end(), sealed.begin(), sealed.end());
  return header;
}

uint32_t ReadLittleEndian(ByteView bytes) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  return value;
}

// Form 1 layout: form, 4 bytes rounds (little-endian), salt, sealed token key.
std::optional<crypto::SecretBytes> OpenPbkdf2Record(ByteView record, ByteView pin, PinRole role) {
  if (record.size() <= 1 + 4 + kSaltSize) return std::nullopt;
  const uint32_t rounds = ReadLittleEndian(record.subspan(1, 4));
  if (rounds == 0 || rounds > kMaxPbkdf2Rounds) return std::nullopt;
  ByteView salt = record.subspan(5, kSaltSize);
  ByteView sealed = record.subspan(5 + kSaltSize);
  crypto::SecretBytes wrappingKey = crypto::DeriveKeyFromPin(pin, salt, rounds);
  return crypto::Open(wrappingKey, sealed, AssociatedData(kPbkdf2Form, role));
}

// Form 2 layout: form, then passes, memory in KiB and lanes (4 bytes each, little-endian),
// salt, sealed token key.
constexpr std::size_t kArgon2idHeaderSize = 1 + 3 * 4;

std::optional<crypto::SecretBytes> OpenArgon2idRecord(ByteView record, ByteView pin, PinRole role) {
  if (record.size() <= kArgon2idHeaderSize + kSaltSize) return std::nullopt;
  const crypto::Argon2idCost cost{ReadLittleEndian(record.subspan(1, 4)), ReadLittleEndian(record.subspan(5, 4)),
                                  ReadLittleEndian(record.subspan(9, 4))};
  if (cost.passes == 0 || cost.passes > kMaxPasses || cost.lanes == 0 || cost.lanes > kMaxLanes ||
      cost.memoryKiB < 8 * cost.lanes || cost.memoryKiB > kMaxMemoryKiB) {
    return std::nullopt;
  }
  ByteView salt = record.subspan(kArgon2idHeaderSize, kSaltSize);
  ByteView sealed = record.subspan(kArgon2idHeaderSize + kSaltSize);
  crypto::SecretBytes wrappingKey = crypto::DeriveKeyArgon2id(pin, salt, cost);
  return crypto::Open(wrappingKey, sealed, AssociatedData(kArgon2idForm, role));
}

}  // namespace

crypto::SecretBytes NewTokenKey() {
  crypto::SecretBytes key(kTokenKeySize);
  crypto::FillRandom(key.data(), key.size());
  return key;
}

Bytes WrapTokenKey(const crypto::SecretBytes& tokenKey, ByteView pin, PinRole role) {
  const Bytes salt = NewSalt();
  Bytes header{kArgon2idForm};
  AppendLittleEndian(header, kPinDerivationCost.passes);
  AppendLittleEndian(header, kPinDerivationCost.memoryKiB);
  AppendLittleEndian(header, kPinDerivationCost.lanes);
  return SealRecord(std::move(header), salt, crypto::DeriveKeyArgon2id(pin, salt, kPinDerivationCost), tokenKey, role);
}

std::optional<crypto::SecretBytes> UnwrapTokenKey(ByteView record, ByteView pin, PinRole role) {
  if (record.empty()) return std::nullopt;
  std::optional<crypto::SecretBytes> tokenKey;
  if (record[0] == kArgon2idForm) {
    tokenKey = OpenArgon2idRecord(record, pin, role);
  } else if (record[0] == kPbkdf2Form) {
    tokenKey = OpenPbkdf2Record(record, pin, role);
  }
  if (!tokenKey || tokenKey->size() != kTokenKeySize) return std::nullopt;
  return tokenKey;
}

bool IsEarlierPinRecord(ByteView record) { return !record.empty() && record[0] == kPbkdf2Form; }

Bytes WrapTokenKeyInEarlierForm(const crypto::SecretBytes& tokenKey, ByteView pin, PinRole role) {
  constexpr uint32_t kEarlierRounds = 60000;
  const Bytes salt = NewSalt();
  Bytes header{kPbkdf2Form};
  AppendLittleEndian(header, kEarlierRounds);
  return SealRecord(std::move(header), salt, crypto::DeriveKeyFromPin(pin, salt, kEarlierRounds), tokenKey, role);
}

}  // namespace ztsoft::core

// PIN records: the token key wrapped under a key derived slowly from a PIN with a fresh
// salt. A PIN is right exactly when its record opens, so no PIN or PIN hash is stored.
//
// New records use Argon2id with 64 MiB, so that guessing PINs offline against a copy of
// the store costs each guess that memory and about 100 ms of a core, which graphics cards
// cannot run by the thousand as they run PBKDF2. Records of earlier stores (PBKDF2-HMAC-
// SHA256) still open; the token rewrites each in the new form at its next successful
// login.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "crypto/gost_crypto.h"
#include "crypto/secret_bytes.h"

namespace ztsoft::core {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

enum class PinRole : uint8_t { User = 1, SecurityOfficer = 2 };

// The cost of new records: two passes over 64 MiB in one lane.
inline constexpr crypto::Argon2idCost kPinDerivationCost{2, 64 * 1024, 1};
inline constexpr std::size_t kTokenKeySize = 32;

// The encoded record (form, derivation cost, salt, sealed token key) for the store.
Bytes WrapTokenKey(const crypto::SecretBytes& tokenKey, ByteView pin, PinRole role);
// The token key, or nullopt when the PIN is wrong or the record damaged (or asks for a
// derivation cost outside the bounds a token would ever write).
std::optional<crypto::SecretBytes> UnwrapTokenKey(ByteView record, ByteView pin, PinRole role);
// Whether the record is of an earlier form, to be written anew once its PIN is known.
bool IsEarlierPinRecord(ByteView record);
// A record as earlier stores hold them (PBKDF2, 60,000 rounds), for the tests of their
// upgrade and for the benchmark of a guess against them.
Bytes WrapTokenKeyInEarlierForm(const crypto::SecretBytes& tokenKey, ByteView pin, PinRole role);

crypto::SecretBytes NewTokenKey();

}  // namespace ztsoft::core

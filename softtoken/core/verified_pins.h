// The user PIN this module instance last verified on a token, so that logging in again
// with it does not cost the slow derivation again. Kept is a keyed hash of the PIN and
// of the PIN record it opened, under a random key of this instance, and the token key
// that record gave: never the PIN, never anything on disk, all in protected memory, and
// gone with the token's state at C_Finalize. A changed record (a new PIN, a fresh start
// of the token, by any process) no longer matches.
#pragma once

#include <optional>

#include "core/pin_vault.h"

namespace ztsoft::core {

class VerifiedPins {
 public:
  // The token key when pin is the PIN last verified against this very record.
  std::optional<crypto::SecretBytes> Recognise(ByteView record, ByteView pin) const;
  void Remember(ByteView record, ByteView pin, const crypto::SecretBytes& tokenKey);
  void Forget();

 private:
  crypto::SecretBytes HashOf(ByteView record, ByteView pin) const;

  crypto::SecretBytes hashKey_;  // random, made with the first entry
  crypto::SecretBytes hash_;     // empty while nothing is remembered
  crypto::SecretBytes tokenKey_;
};

}  // namespace ztsoft::core

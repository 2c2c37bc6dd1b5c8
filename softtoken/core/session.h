// One open session and the operation it may have in progress (a search, a signature, a
// verification, a digest). Each operation ends when it completes or fails.
#pragma once

#include <p11-kit/pkcs11.h>

#include <optional>
#include <vector>

#include "crypto/gost_crypto.h"

namespace ztsoft::core {

struct FindOperation {
  std::vector<CK_OBJECT_HANDLE> results;
  std::size_t next = 0;
};

struct SignOperation {
  CK_MECHANISM_TYPE mechanism = 0;
  crypto::GostKeyKind kind{crypto::GostParamSet::CryptoProA};
  crypto::SecretBytes privateKey;
  crypto::Bytes publicKey;
  crypto::Bytes data;  // collected by C_SignUpdate
};

struct VerifyOperation {
  CK_MECHANISM_TYPE mechanism = 0;
  crypto::GostKeyKind kind{crypto::GostParamSet::CryptoProA};
  crypto::Bytes publicKey;
  crypto::Bytes data;
};

struct DigestOperation {
  crypto::GostDigest digest = crypto::GostDigest::R3411_94;
  crypto::Bytes data;
};

struct Session {
  CK_SESSION_HANDLE handle = 0;
  CK_SLOT_ID slot = 0;
  CK_FLAGS flags = 0;
  std::optional<FindOperation> find;
  std::optional<SignOperation> sign;
  std::optional<VerifyOperation> verify;
  std::optional<DigestOperation> digest;

  bool ReadWrite() const { return (flags & CKF_RW_SESSION) != 0; }
};

}  // namespace ztsoft::core

// GOST signing, verification and digest operations: CKM_GOSTR3410 and CKM_GOSTR3410_512
// over a digest of the key's size, the hashing signature mechanisms over data (digested
// here first), and the digest mechanisms; each takes only the keys of its algorithm.
#pragma once

#include <p11-kit/pkcs11.h>

#include <optional>

#include "core/mechanisms.h"
#include "core/object_service.h"
#include "core/session.h"

namespace ztsoft::core {

// Checks the mechanism (CKR_MECHANISM_INVALID, CKR_MECHANISM_PARAM_INVALID) of a
// signature mechanism, or of a digest mechanism when digest is true.
const MechanismEntry& CheckedMechanism(const CK_MECHANISM* mechanism, bool digest);

// CKR_KEY_TYPE_INCONSISTENT for a key the mechanism does not take.
SignOperation StartSign(ObjectService& objects, const MechanismEntry& mechanism, CK_OBJECT_HANDLE key);
crypto::Bytes FinishSign(const SignOperation& operation);
// The size of the operation's signature (0 without an operation).
std::size_t SignatureSizeOf(const std::optional<SignOperation>& operation);

VerifyOperation StartVerify(ObjectService& objects, const MechanismEntry& mechanism, CK_OBJECT_HANDLE key);
// CKR_OK, CKR_SIGNATURE_INVALID, CKR_SIGNATURE_LEN_RANGE or CKR_DATA_LEN_RANGE.
CK_RV FinishVerify(const VerifyOperation& operation, crypto::ByteView signature);

DigestOperation StartDigest(const MechanismEntry& mechanism);
crypto::Bytes FinishDigest(const DigestOperation& operation);
// The size of the operation's digest (0 without an operation).
std::size_t DigestSizeOf(const std::optional<DigestOperation>& operation);

}  // namespace ztsoft::core

// The public key of a request as the token holds it: the container's public key object
// read through the session (key type, parameter attributes, CKA_VALUE raw or wrapped in
// an OCTET STRING, CKA_ID), turned into what subjectPublicKeyInfo carries.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "request/gost_algorithms.h"

namespace zt {

class ZtSession;

struct RequestPublicKey {
  const GostAlgorithm* algorithm = nullptr;
  std::vector<uint8_t> paramSet;  // DER of the CKA_GOSTR3410_PARAMS OID
  std::vector<uint8_t> value;     // the raw little-endian X then Y
  std::vector<uint8_t> id;        // CKA_ID, shared with the private key of the pair
};

// Fails with the module's code when an attribute cannot be read, CKR_KEY_TYPE_INCONSISTENT
// for a key that is no GOST R 34.10 key, LIBR_TOKEN_CONTENT_INVALID for a value of the
// wrong size.
RequestPublicKey ReadRequestPublicKey(ZtSession& session, CK_OBJECT_HANDLE publicKey);

// The point of a public key's CKA_VALUE of the algorithm's size: the value itself, or the
// content of the OCTET STRING (04 40 ... or 04 81 80 ...) that some modules return; any
// other value fails with LIBR_TOKEN_CONTENT_INVALID.
std::vector<uint8_t> RawPublicValue(std::vector<uint8_t> value, std::size_t size);

// The DER of the subjectPublicKeyInfo parameters: the parameter set and, where the
// algorithm names it for this set, the digest OID.
std::vector<uint8_t> PublicKeyParameters(const RequestPublicKey& key);

}  // namespace zt

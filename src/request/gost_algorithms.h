// The three GOST signature algorithms a request can be made with, as data: how a key of
// each is recognised, the object identifiers that name it in X.509, and the PKCS#11
// mechanisms that sign with it.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <span>

namespace zt {

struct GostAlgorithm {
  const char* name;  // for messages: "GOST R 34.10-2001", ...
  CK_KEY_TYPE keyType;
  // DER of the CKA_GOSTR3411_PARAMS OID that marks a key of this algorithm; null for 2001,
  // whose keys may carry 1.2.643.2.2.30.1 or nothing.
  const CK_BYTE* hashParams;
  std::size_t hashParamsLength;
  const char* publicKeyOid;        // subjectPublicKeyInfo algorithm
  const char* digestOid;           // the digest parameter of subjectPublicKeyInfo
  const char* signatureOid;        // signatureAlgorithm of the request
  CK_MECHANISM_TYPE signWithHash;  // one-step signature over the data
  CK_MECHANISM_TYPE digest;        // the matching GOST R 34.11 digest
  CK_MECHANISM_TYPE signDigest;    // raw signature over a digest
  const char* hostDigestName;      // the digest's name in the GOST provider
  std::size_t digestSize;
  std::size_t valueSize;  // public key value and signature, in bytes
};

// 2001, 2012-256, 2012-512, in that order.
std::span<const GostAlgorithm> GostAlgorithms();

// The algorithm of a key from its CKA_KEY_TYPE and CKA_GOSTR3411_PARAMS (empty when the
// key has none); null for a key that is no GOST R 34.10 key.
const GostAlgorithm* AlgorithmOfKey(CK_KEY_TYPE keyType, std::span<const CK_BYTE> hashParams);

// Whether subjectPublicKeyInfo names the digest for a key of this parameter set (the DER
// of its OID): TC26's 256-bit sets and TC26 512 C are given without it, every other set
// with it, as the GOST engine writes them.
bool PublicKeyNamesDigest(const GostAlgorithm& algorithm, std::span<const CK_BYTE> paramSet);

}  // namespace zt

// The key match check on the token: the container's objects are looked up in the
// order that gives the most telling reason first, then the certificate's key algorithm
// and bytes are compared with the container's public key (its CKA_VALUE raw or wrapped).
// The key's algorithm comes from CKA_KEY_TYPE and CKA_GOSTR3411_PARAMS; a module that does
// not let them (or CKA_GOSTR3410_PARAMS) be read leaves the match to the key bytes and
// the certificate's own GOST algorithm.
#include "api/container_key_match.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "convert/certificate_key.h"
#include "request/gost_algorithms.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/container_operations.h"
#include "token/token_module.h"

namespace zt {
namespace {

constexpr char kReadLabel[] = "CheckKeyMatch_CHAR*_BYTE*_ULONG_ZtException";

using Bytes = std::vector<uint8_t>;

uint32_t CodeOf(CertificateKeyMatch match) {
  switch (match) {
    case CertificateKeyMatch::kMatch:
      return 0;
    case CertificateKeyMatch::kNotACertificate:
      return LIBR_LIBRARY_ERROR;
    case CertificateKeyMatch::kMismatch:
      break;
  }
  return LIBR_CERT_MISMATCH;
}

// What reading one attribute of the public key gave.
struct ReadAttribute {
  bool readable = false;  // false: the module has no such attribute or will not show it
  Bytes value;
};

// CKR_ATTRIBUTE_TYPE_INVALID, CKR_ATTRIBUTE_SENSITIVE and an unavailable length make the
// attribute unreadable; any other failure of the module fails with its code.
ReadAttribute ReadKeyAttribute(ZtSession& session, CK_OBJECT_HANDLE key, CK_ATTRIBUTE_TYPE type) {
  ReadAttribute read{true, {}};
  const loader::AttributeRead answer = session.ReadAttribute(key, type, [&](CK_ULONG length) {
    read.value.resize(length);
    return read.value.data();
  });
  using Outcome = loader::AttributeRead::Outcome;
  switch (answer.outcome) {
    case Outcome::kRead:
      read.value.resize(answer.length);
      return read;
    case Outcome::kRefused:
      if (answer.result == CKR_ATTRIBUTE_TYPE_INVALID || answer.result == CKR_ATTRIBUTE_SENSITIVE) return {};
      FailWithModuleResult(answer.result, kReadLabel);
    case Outcome::kUnavailable:
      if (!answer.atValueCall) return {};
      break;
    case Outcome::kTooLarge:
    case Outcome::kGrew:
      break;
  }
  ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
}

// What the public key shows of itself, read in the order the request builder reads a
// public key (key type, digest and domain parameters, value, identifier), so that a
// module sees one pattern of reads.
struct KeyAttributes {
  ReadAttribute keyType;
  ReadAttribute digestParams;
  ReadAttribute paramSet;
  ReadAttribute value;
};

KeyAttributes ReadKeyAttributes(ZtSession& session, CK_OBJECT_HANDLE key) {
  KeyAttributes attributes;
  attributes.keyType = ReadKeyAttribute(session, key, CKA_KEY_TYPE);
  attributes.digestParams = ReadKeyAttribute(session, key, CKA_GOSTR3411_PARAMS);
  attributes.paramSet = ReadKeyAttribute(session, key, CKA_GOSTR3410_PARAMS);
  attributes.value = ReadKeyAttribute(session, key, CKA_VALUE);
  static_cast<void>(ReadKeyAttribute(session, key, CKA_ID));
  return attributes;
}

// The key's one GOST algorithm when its attributes name it; the algorithms of its key type
// when a parameter attribute cannot be read, every GOST algorithm when the key type cannot;
// CKR_KEY_TYPE_INCONSISTENT for a key that is no GOST R 34.10 key.
std::vector<const GostAlgorithm*> AlgorithmsOfKey(const KeyAttributes& key) {
  std::vector<const GostAlgorithm*> candidates;
  if (key.keyType.readable) {
    if (key.keyType.value.size() != sizeof(CK_KEY_TYPE)) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
    CK_KEY_TYPE type = 0;
    std::memcpy(&type, key.keyType.value.data(), sizeof type);
    if (key.digestParams.readable && key.paramSet.readable) {
      const GostAlgorithm* algorithm = AlgorithmOfKey(type, key.digestParams.value);
      if (algorithm == nullptr) ThrowFailure(CKR_KEY_TYPE_INCONSISTENT, kReadLabel);
      return {algorithm};
    }
    // The key type still narrows the choice: 2001 and 2012-256 keys share theirs.
    for (const GostAlgorithm& algorithm : GostAlgorithms()) {
      if (algorithm.keyType == type) candidates.push_back(&algorithm);
    }
    if (candidates.empty()) ThrowFailure(CKR_KEY_TYPE_INCONSISTENT, kReadLabel);
    return candidates;
  }
  for (const GostAlgorithm& algorithm : GostAlgorithms()) candidates.push_back(&algorithm);
  return candidates;
}

// The point of a public key's CKA_VALUE of the given size: the value itself or the content
// of the OCTET STRING some modules return; nothing when it is neither.
std::optional<Bytes> RawValueOfSize(const uint8_t* value, CK_ULONG length, std::size_t size) {
  if (length == size) return Bytes(value, value + length);
  const Bytes head =
      size < 0x80 ? Bytes{0x04, static_cast<uint8_t>(size)} : Bytes{0x04, 0x81, static_cast<uint8_t>(size)};
  if (length != head.size() + size || !std::equal(head.begin(), head.end(), value)) return std::nullopt;
  return Bytes(value + head.size(), value + length);
}

}  // namespace

uint32_t CheckKeyMatch(ZtSession& session, const char* containerName, const uint8_t* certificate, uint32_t length) {
  if (FindContainerObject(session, CKO_PRIVATE_KEY, containerName) == 0) return LIBR_CONTAINER_NOT_FOUND;
  // A container holds at most one certificate; an installed one is never replaced.
  if (FindContainerObject(session, CKO_CERTIFICATE, containerName) != 0) return LIBR_CERT_EXISTS;
  CK_ULONG keyLength = 0;
  TrackedArray<uint8_t> keyValue(GetPublicKey(session, containerName, keyLength));
  if (keyValue == nullptr) return LIBR_CONTAINER_NOT_FOUND;
  const CK_OBJECT_HANDLE publicKey = FindContainerObject(session, CKO_PUBLIC_KEY, containerName);
  if (publicKey == CK_INVALID_HANDLE) return LIBR_CONTAINER_NOT_FOUND;
  // The certificate must carry one of the key's possible algorithms and its point.
  CertificateKeyMatch outcome = CertificateKeyMatch::kMismatch;
  bool valueOfAnySize = false;
  const KeyAttributes key = ReadKeyAttributes(session, publicKey);
  // The value read with the others, or the one read first when the module will not show it again.
  const uint8_t* value = key.value.readable ? key.value.value.data() : keyValue.get();
  const CK_ULONG valueLength = key.value.readable ? key.value.value.size() : keyLength;
  for (const GostAlgorithm* algorithm : AlgorithmsOfKey(key)) {
    const std::optional<Bytes> raw = RawValueOfSize(value, valueLength, algorithm->valueSize);
    if (!raw) continue;
    valueOfAnySize = true;
    outcome = MatchCertificateKey(certificate, length, raw->data(), raw->size(), algorithm->publicKeyOid);
    if (outcome != CertificateKeyMatch::kMismatch) break;
  }
  // A value of no GOST key's size is what the token holds wrongly, not the certificate.
  if (!valueOfAnySize) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
  return CodeOf(outcome);
}

}  // namespace zt

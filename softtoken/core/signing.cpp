// Signing and verification operations.
#include "core/signing.h"

#include "core/pkcs11_error.h"
#include "objects/gost_key_kind.h"
#include "objects/object_factory.h"

namespace ztsoft::core {
namespace {

// Loads a key for an operation; a handle that names no visible object is a key handle error.
LoadedObject LoadKey(ObjectService& objects, CK_OBJECT_HANDLE key) {
  try {
    return objects.Load(key);
  } catch (const Pkcs11Error& error) {
    if (error.Rv() == CKR_OBJECT_HANDLE_INVALID) Fail(CKR_KEY_HANDLE_INVALID);
    throw;
  }
}

struct CheckedKey {
  LoadedObject key;
  crypto::GostKeyKind kind;
};

// The key of the handle, when it is a GOST key of the class that allows the operation and
// of an algorithm the mechanism takes.
CheckedKey LoadCheckedKey(ObjectService& objects, CK_OBJECT_HANDLE handle, const MechanismEntry& mechanism,
                          CK_OBJECT_CLASS wantedClass, CK_ATTRIBUTE_TYPE permission) {
  LoadedObject key = LoadKey(objects, handle);
  FailUnless(objects::ObjectClass(key.attributes) == wantedClass, CKR_KEY_TYPE_INCONSISTENT);
  const crypto::GostKeyKind kind = objects::KeyKindOf(key.attributes);
  FailUnless(mechanism.Takes(kind.algorithm), CKR_KEY_TYPE_INCONSISTENT);
  FailUnless(key.attributes.BoolOr(permission, false), CKR_KEY_FUNCTION_NOT_PERMITTED);
  return {std::move(key), kind};
}

// What is signed: the digest of the data for a hashing mechanism, else the data itself,
// which must be a digest of the key's size.
crypto::Bytes DigestFor(CK_MECHANISM_TYPE type, crypto::GostAlgorithm algorithm, const crypto::Bytes& data) {
  const MechanismEntry* mechanism = FindMechanism(type);
  FailUnless(mechanism != nullptr, CKR_FUNCTION_FAILED);
  if (mechanism->use == MechanismUse::SignData) return crypto::Digest(mechanism->digest, data);
  FailUnless(data.size() == crypto::DigestSize(crypto::DigestOf(algorithm)), CKR_DATA_LEN_RANGE);
  return data;
}

// An imported private key carries no public value; its pair's public key (same CKA_ID and
// parameters) provides it.
crypto::Bytes PublicValueOfPair(ObjectService& objects, const LoadedObject& privateKey) {
  objects::AttributeSet criteria;
  criteria.SetUlong(CKA_CLASS, CKO_PUBLIC_KEY);
  for (CK_ATTRIBUTE_TYPE type : {CKA_ID, CKA_GOSTR3410_PARAMS}) {
    const auto* value = privateKey.attributes.Find(type);
    FailUnless(value != nullptr, CKR_KEY_FUNCTION_NOT_PERMITTED);
    criteria.Set(type, *value);
  }
  for (CK_OBJECT_HANDLE handle : objects.Find(criteria)) {
    const auto* value = objects.Load(handle).attributes.Find(CKA_VALUE);
    if (value != nullptr) return *value;
  }
  Fail(CKR_KEY_FUNCTION_NOT_PERMITTED);
}

}  // namespace

const MechanismEntry& CheckedMechanism(const CK_MECHANISM* mechanism, bool digest) {
  FailUnless(mechanism != nullptr, CKR_ARGUMENTS_BAD);
  const MechanismEntry* entry = FindMechanism(mechanism->mechanism);
  bool known =
      entry != nullptr && (digest ? entry->use == MechanismUse::Digest
                                  : entry->use == MechanismUse::SignDigest || entry->use == MechanismUse::SignData);
  FailUnless(known, CKR_MECHANISM_INVALID);
  FailUnless(mechanism->pParameter == nullptr && mechanism->ulParameterLen == 0, CKR_MECHANISM_PARAM_INVALID);
  return *entry;
}

SignOperation StartSign(ObjectService& objects, const MechanismEntry& mechanism, CK_OBJECT_HANDLE key) {
  auto [loaded, kind] = LoadCheckedKey(objects, key, mechanism, CKO_PRIVATE_KEY, CKA_SIGN);
  SignOperation operation;
  operation.mechanism = mechanism.type;
  operation.kind = kind;
  operation.privateKey = objects.PrivateValue(loaded);
  if (const auto* publicKey = loaded.attributes.Find(kPublicValueOfPrivateKey)) {
    operation.publicKey = *publicKey;
  } else {
    operation.publicKey = PublicValueOfPair(objects, loaded);
  }
  return operation;
}

crypto::Bytes FinishSign(const SignOperation& operation) {
  crypto::Bytes digest = DigestFor(operation.mechanism, operation.kind.algorithm, operation.data);
  return crypto::SignDigest(operation.kind, operation.privateKey, operation.publicKey, digest);
}

std::size_t SignatureSizeOf(const std::optional<SignOperation>& operation) {
  return operation ? crypto::SignatureSize(operation->kind.algorithm) : 0;
}

VerifyOperation StartVerify(ObjectService& objects, const MechanismEntry& mechanism, CK_OBJECT_HANDLE key) {
  auto [loaded, kind] = LoadCheckedKey(objects, key, mechanism, CKO_PUBLIC_KEY, CKA_VERIFY);
  VerifyOperation operation;
  operation.mechanism = mechanism.type;
  operation.kind = kind;
  const auto* value = loaded.attributes.Find(CKA_VALUE);
  FailUnless(value != nullptr, CKR_KEY_TYPE_INCONSISTENT);
  operation.publicKey = *value;
  return operation;
}

CK_RV FinishVerify(const VerifyOperation& operation, crypto::ByteView signature) {
  if (signature.size() != crypto::SignatureSize(operation.kind.algorithm)) return CKR_SIGNATURE_LEN_RANGE;
  crypto::Bytes digest = DigestFor(operation.mechanism, operation.kind.algorithm, operation.data);
  return crypto::VerifyDigest(operation.kind, operation.publicKey, digest, signature) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

DigestOperation StartDigest(const MechanismEntry& mechanism) {
  DigestOperation operation;
  operation.digest = mechanism.digest;
  return operation;
}

crypto::Bytes FinishDigest(const DigestOperation& operation) {
  return crypto::Digest(operation.digest, operation.data);
}

std::size_t DigestSizeOf(const std::optional<DigestOperation>& operation) {
  return operation ? crypto::DigestSize(operation->digest) : 0;
}

}  // namespace ztsoft::core

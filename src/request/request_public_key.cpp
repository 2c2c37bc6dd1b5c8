// Reading the container's public key for a request built by the library. Optional
// attributes (CKA_GOSTR3411_PARAMS, CKA_ID) may be missing; the others must be there.
#include "request/request_public_key.h"

#include <openssl/objects.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/token_module.h"
#include "token/zt_session.h"

namespace zt {
namespace {

constexpr char kReadLabel[] = "ReadRequestPublicKey_CK_OBJECT_HANDLE_ZtException";

using Bytes = std::vector<uint8_t>;

// The attribute's value, or nothing when the object has no such attribute; any other
// failure of the module fails with its code.
std::optional<Bytes> ReadAttribute(ZtSession& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  Bytes value;
  const loader::AttributeRead read = session.ReadAttribute(object, type, [&](CK_ULONG length) {
    value.resize(length);
    return value.data();
  });
  using Outcome = loader::AttributeRead::Outcome;
  switch (read.outcome) {
    case Outcome::kRead:
      value.resize(read.length);
      return value;
    case Outcome::kRefused:
      if (read.result == CKR_ATTRIBUTE_TYPE_INVALID && !read.atValueCall) return std::nullopt;
      FailWithModuleResult(read.result, kReadLabel);
    case Outcome::kUnavailable:
      if (!read.atValueCall) return std::nullopt;
      break;
    case Outcome::kTooLarge:
    case Outcome::kGrew:
      break;
  }
  ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
}

Bytes RequiredAttribute(ZtSession& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  std::optional<Bytes> value = ReadAttribute(session, object, type);
  if (!value) ThrowFailure(CKR_ATTRIBUTE_TYPE_INVALID, kReadLabel);
  return *value;
}

Bytes EncodedOid(const char* dotted) {
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(dotted, 1), ASN1_OBJECT_free);
  const int length = object ? i2d_ASN1_OBJECT(object.get(), nullptr) : -1;
  if (length <= 0) ThrowFailure(LIBR_REQUEST_FAILED, kReadLabel);
  Bytes der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  i2d_ASN1_OBJECT(object.get(), &out);
  return der;
}

}  // namespace

Bytes RawPublicValue(Bytes value, std::size_t size) {
  if (value.size() == size) return value;
  const Bytes head =
      size < 0x80 ? Bytes{0x04, static_cast<uint8_t>(size)} : Bytes{0x04, 0x81, static_cast<uint8_t>(size)};
  if (value.size() != head.size() + size || !std::equal(head.begin(), head.end(), value.begin())) {
    ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
  }
  return {value.begin() + static_cast<std::ptrdiff_t>(head.size()), value.end()};
}

RequestPublicKey ReadRequestPublicKey(ZtSession& session, CK_OBJECT_HANDLE publicKey) {
  Bytes keyType = RequiredAttribute(session, publicKey, CKA_KEY_TYPE);
  if (keyType.size() != sizeof(CK_KEY_TYPE)) ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
  CK_KEY_TYPE type = 0;
  std::memcpy(&type, keyType.data(), sizeof type);
  Bytes hashParams = ReadAttribute(session, publicKey, CKA_GOSTR3411_PARAMS).value_or(Bytes{});
  RequestPublicKey key;
  key.algorithm = AlgorithmOfKey(type, hashParams);
  if (key.algorithm == nullptr) ThrowFailure(CKR_KEY_TYPE_INCONSISTENT, kReadLabel);
  key.paramSet = RequiredAttribute(session, publicKey, CKA_GOSTR3410_PARAMS);
  // One OID with a short length: what a parameter set is.
  if (key.paramSet.size() < 3 || key.paramSet.size() > 0x7F || key.paramSet[0] != 0x06 ||
      key.paramSet[1] != key.paramSet.size() - 2) {
    ThrowFailure(LIBR_TOKEN_CONTENT_INVALID, kReadLabel);
  }
  key.value = RawPublicValue(RequiredAttribute(session, publicKey, CKA_VALUE), key.algorithm->valueSize);
  key.id = ReadAttribute(session, publicKey, CKA_ID).value_or(Bytes{});
  return key;
}

std::vector<uint8_t> PublicKeyParameters(const RequestPublicKey& key) {
  Bytes content = key.paramSet;
  if (PublicKeyNamesDigest(*key.algorithm, key.paramSet)) {
    Bytes digest = EncodedOid(key.algorithm->digestOid);
    content.insert(content.end(), digest.begin(), digest.end());
  }
  // Sized once and filled: no insertion into a two-byte vector (GCC 12 misreads its bounds).
  Bytes sequence(2 + content.size());
  sequence[0] = 0x30;
  sequence[1] = static_cast<uint8_t>(content.size());
  std::copy(content.begin(), content.end(), sequence.begin() + 2);
  return sequence;
}

}  // namespace zt

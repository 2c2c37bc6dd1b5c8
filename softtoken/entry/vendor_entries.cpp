// The vendor functions createCSR and freeBuffer. Request buffers are remembered until
// freeBuffer releases them, so a wrong pointer is refused instead of freed.
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/object_service.h"
#include "core/signing.h"
#include "csr/certificate_request.h"
#include "entry/entry_guard.h"
#include "objects/gost_key_kind.h"
#include "objects/object_factory.h"
#include "ztpkcs11_vendor.h"

using namespace ztsoft;

namespace {

constexpr std::size_t kMaxTextSize = std::size_t{64} * 1024;

struct OutstandingBuffers {
  std::mutex mutex;
  std::set<CK_BYTE_PTR> buffers;
};

// Never destroyed, like the module state: freeBuffer may come late at process exit.
OutstandingBuffers& Outstanding() {
  static auto* buffers = new OutstandingBuffers();
  return *buffers;
}

// Pairs of texts; CKR_ARGUMENTS_BAD for an odd count, a null array or entry, or an
// over-long text.
csr::TextPairs ReadPairs(CK_CHAR_PTR* texts, CK_ULONG count) {
  FailUnless(count % 2 == 0, CKR_ARGUMENTS_BAD);
  FailUnless(texts != nullptr || count == 0, CKR_ARGUMENTS_BAD);
  csr::TextPairs pairs;
  for (CK_ULONG i = 0; i < count; i += 2) {
    std::string item[2];
    for (int j = 0; j < 2; ++j) {
      const char* text = reinterpret_cast<const char*>(texts[i + j]);
      FailUnless(text != nullptr, CKR_ARGUMENTS_BAD);
      std::size_t size = strnlen(text, kMaxTextSize + 1);
      FailUnless(size <= kMaxTextSize, CKR_ARGUMENTS_BAD);
      item[j].assign(text, size);
    }
    pairs.emplace_back(std::move(item[0]), std::move(item[1]));
  }
  return pairs;
}

core::LoadedObject LoadPublicKey(core::ObjectService& objects, CK_OBJECT_HANDLE handle) {
  try {
    core::LoadedObject key = objects.Load(handle);
    FailUnless(objects::ObjectClass(key.attributes) == CKO_PUBLIC_KEY, CKR_KEY_TYPE_INCONSISTENT);
    objects::KeyKindOf(key.attributes);
    return key;
  } catch (const Pkcs11Error& error) {
    if (error.Rv() == CKR_OBJECT_HANDLE_INVALID) Fail(CKR_KEY_HANDLE_INVALID);
    throw;
  }
}

// The private key of the pair: the one private key with the public key's CKA_ID; it must be
// of the public key's kind.
core::LoadedObject FindPrivateKey(core::ObjectService& objects, const core::LoadedObject& publicKey) {
  objects::AttributeSet criteria;
  criteria.SetUlong(CKA_CLASS, CKO_PRIVATE_KEY);
  const objects::Bytes* id = publicKey.attributes.Find(CKA_ID);
  criteria.Set(CKA_ID, id ? *id : objects::Bytes());
  std::vector<CK_OBJECT_HANDLE> found = objects.Find(criteria);
  FailUnless(found.size() == 1, CKR_KEY_HANDLE_INVALID);
  core::LoadedObject privateKey = objects.Load(found.front());
  FailUnless(objects::KeyKindOf(privateKey.attributes) == objects::KeyKindOf(publicKey.attributes),
             CKR_KEY_TYPE_INCONSISTENT);
  FailUnless(privateKey.attributes.BoolOr(CKA_SIGN, false), CKR_KEY_FUNCTION_NOT_PERMITTED);
  return privateKey;
}

}  // namespace

ZT_ENTRY CK_RV createCSR(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE publicKey, CK_CHAR_PTR* subject,
                         CK_ULONG subjectCount, CK_BYTE_PTR* request, CK_ULONG_PTR requestLength, CK_ULONG reserved1,
                         CK_ULONG reserved2, CK_ULONG reserved3, CK_CHAR_PTR* extensions, CK_ULONG extensionCount) {
  return entry::WithSession(session, [&](core::Module& module, core::Session& current) -> CK_RV {
    if (request == nullptr || requestLength == nullptr) return CKR_ARGUMENTS_BAD;
    *request = nullptr;
    *requestLength = 0;
    if (reserved1 != 0 || reserved2 != 0 || reserved3 != 0) return CKR_ARGUMENTS_BAD;
    csr::TextPairs subjectPairs = ReadPairs(subject, subjectCount);
    csr::TextPairs extensionPairs = ReadPairs(extensions, extensionCount);
    if (module.TokenOf(current.slot).Login() != core::LoginState::User) return CKR_USER_NOT_LOGGED_IN;
    core::ObjectService objects(module, current);
    core::LoadedObject pub = LoadPublicKey(objects, publicKey);
    core::LoadedObject priv = FindPrivateKey(objects, pub);
    const crypto::GostKeyKind kind = objects::KeyKindOf(pub.attributes);
    const objects::Bytes* publicValue = pub.attributes.Find(CKA_VALUE);
    FailUnless(publicValue != nullptr, CKR_KEY_TYPE_INCONSISTENT);
    crypto::SecretBytes scalar = objects.PrivateValue(priv);
    crypto::Bytes der;
    std::string reason;
    CK_RV rv = csr::BuildCertificateRequest(kind, scalar, *publicValue, subjectPairs, extensionPairs, &der, &reason);
    if (rv != CKR_OK) return rv;
    FailUnless(!der.empty(), CKR_FUNCTION_FAILED);
    auto* buffer = static_cast<CK_BYTE_PTR>(std::malloc(der.size()));
    if (buffer == nullptr) return CKR_HOST_MEMORY;
    std::memcpy(buffer, der.data(), der.size());
    try {
      std::lock_guard<std::mutex> lock(Outstanding().mutex);
      Outstanding().buffers.insert(buffer);
    } catch (...) {
      std::free(buffer);
      throw;
    }
    *request = buffer;
    *requestLength = der.size();
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV freeBuffer(CK_BYTE_PTR buffer) {
  return entry::Guarded([&]() -> CK_RV {
    if (buffer == nullptr) return CKR_OK;
    std::lock_guard<std::mutex> lock(Outstanding().mutex);
    if (Outstanding().buffers.erase(buffer) == 0) return CKR_ARGUMENTS_BAD;
    std::free(buffer);
    return CKR_OK;
  });
}

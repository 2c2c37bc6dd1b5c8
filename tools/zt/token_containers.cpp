// Finding, reading and destroying the objects of containers.
#include "token_containers.h"

#include <p11-kit/pkcs11x.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "admin_module.h"
#include "loader/object_search_limit.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

// A search that always reaches C_FindObjectsFinal.
class ObjectSearch {
 public:
  ObjectSearch(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_ATTRIBUTE* criteria, CK_ULONG count)
      : functions_(functions), session_(session) {
    CheckRv(functions_.C_FindObjectsInit(session_, criteria, count));
  }
  ~ObjectSearch() { functions_.C_FindObjectsFinal(session_); }
  ObjectSearch(const ObjectSearch&) = delete;
  ObjectSearch& operator=(const ObjectSearch&) = delete;

  // A module that reports more handles than asked for, or that never ends its search
  // (past the library's limit), is refused: ToolFailure.
  std::vector<CK_OBJECT_HANDLE> All() {
    std::vector<CK_OBJECT_HANDLE> found;
    constexpr CK_ULONG kBatch = 64;
    CK_OBJECT_HANDLE batch[kBatch];
    for (;;) {
      CK_ULONG count = 0;
      CheckRv(functions_.C_FindObjects(session_, batch, kBatch, &count));
      if (count == 0) return found;
      if (count > kBatch) {
        throw ToolFailure(
            TrFormat("the token module answered C_FindObjects with %lu objects where at most %lu were "
                     "asked for",
                     static_cast<unsigned long>(count), static_cast<unsigned long>(kBatch)));
      }
      if (found.size() + count > loader::kMaxObjectsPerSearch) {
        throw ToolFailure(TrFormat("the token module's search was stopped after %lu objects",
                                   static_cast<unsigned long>(loader::kMaxObjectsPerSearch)));
      }
      found.insert(found.end(), batch, batch + count);
    }
  }

 private:
  CK_FUNCTION_LIST& functions_;
  CK_SESSION_HANDLE session_;
};

// The attribute's bytes, or nullopt when the object does not reveal it.
std::optional<std::string> Attribute(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  if (functions.C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK ||
      attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
    return std::nullopt;
  }
  std::string value(attribute.ulValueLen, '\0');
  attribute.pValue = value.data();
  if (functions.C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK) return std::nullopt;
  value.resize(attribute.ulValueLen);
  return value;
}

std::vector<CK_OBJECT_HANDLE> FindByClass(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session,
                                          CK_OBJECT_CLASS objectClass) {
  CK_ATTRIBUTE criteria{CKA_CLASS, &objectClass, sizeof objectClass};
  ObjectSearch search(functions, session, &criteria, 1);
  return search.All();
}

// The DER of the OID 1.2.643.7.1.1.2.2 (GOST R 34.11-2012, 256 bits), which the digest
// parameters of a 2012 key with 256 bits name.
constexpr unsigned char kStreebog256[] = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02};

std::string KeyAlgorithm(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
  const auto keyType = Attribute(functions, session, key, CKA_KEY_TYPE);
  CK_KEY_TYPE type = CKK_VENDOR_DEFINED;
  if (keyType && keyType->size() == sizeof type)
    std::copy(keyType->begin(), keyType->end(), reinterpret_cast<char*>(&type));
  if (type == CKK_GOSTR3410_512) return "gost2012-512";
  if (type != CKK_GOSTR3410) {
    char other[32];
    std::snprintf(other, sizeof other, "key type 0x%lx", static_cast<unsigned long>(type));
    return other;
  }
  const auto digest = Attribute(functions, session, key, CKA_GOSTR3411_PARAMS);
  const std::string streebog(reinterpret_cast<const char*>(kStreebog256), sizeof kStreebog256);
  return digest && *digest == streebog ? "gost2012-256" : "gost2001";
}

// Some modules give the public CKA_VALUE wrapped as a DER OCTET STRING (04 40 ..., or
// 04 81 80 ... for 512 bits); the key's bytes are compared without it.
std::string UnwrappedKey(std::string value) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
  if (value.size() == 66 && byte(0) == 0x04 && byte(1) == 0x40) return value.substr(2);
  if (value.size() == 131 && byte(0) == 0x04 && byte(1) == 0x81 && byte(2) == 0x80) return value.substr(3);
  return value;
}

}  // namespace

std::vector<CK_OBJECT_HANDLE> FindContainerObjects(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session,
                                                   CK_OBJECT_CLASS objectClass, const std::string& name) {
  std::string id = name;
  CK_ATTRIBUTE criteria[] = {{CKA_CLASS, &objectClass, sizeof objectClass}, {CKA_ID, id.data(), id.size()}};
  ObjectSearch search(functions, session, criteria, 2);
  return search.All();
}

std::map<std::string, std::string> PrivateKeyLabels(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session) {
  std::map<std::string, std::string> labels;
  for (const CK_OBJECT_HANDLE key : FindByClass(functions, session, CKO_PRIVATE_KEY)) {
    auto id = Attribute(functions, session, key, CKA_ID);
    auto label = Attribute(functions, session, key, CKA_LABEL);
    if (id && label) labels.emplace(std::move(*id), std::move(*label));
  }
  return labels;
}

std::vector<TokenContainer> ListContainers(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session) {
  std::set<std::string> names;
  for (const CK_OBJECT_HANDLE key : FindByClass(functions, session, CKO_PRIVATE_KEY)) {
    if (auto id = Attribute(functions, session, key, CKA_ID)) names.insert(std::move(*id));
  }
  std::vector<TokenContainer> containers;
  for (const std::string& name : names) {
    TokenContainer container{name, "", "", std::nullopt};
    const auto privateKeys = FindContainerObjects(functions, session, CKO_PRIVATE_KEY, name);
    if (!privateKeys.empty()) container.keyAlgorithm = KeyAlgorithm(functions, session, privateKeys.front());
    const auto publicKeys = FindContainerObjects(functions, session, CKO_PUBLIC_KEY, name);
    if (!publicKeys.empty()) {
      container.publicKey = UnwrappedKey(Attribute(functions, session, publicKeys.front(), CKA_VALUE).value_or(""));
    }
    const auto certificates = FindContainerObjects(functions, session, CKO_CERTIFICATE, name);
    if (!certificates.empty()) container.certificate = Attribute(functions, session, certificates.front(), CKA_VALUE);
    containers.push_back(std::move(container));
  }
  return containers;
}

std::vector<ContainerObjects> ListContainerObjects(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session) {
  std::set<std::string> names;
  for (const CK_OBJECT_CLASS objectClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_CERTIFICATE}) {
    for (const CK_OBJECT_HANDLE object : FindByClass(functions, session, objectClass)) {
      if (auto id = Attribute(functions, session, object, CKA_ID)) names.insert(std::move(*id));
    }
  }
  std::vector<ContainerObjects> containers;
  for (const std::string& name : names) {
    ContainerObjects container{name, false, false, "", "", std::nullopt};
    const auto privateKeys = FindContainerObjects(functions, session, CKO_PRIVATE_KEY, name);
    const auto publicKeys = FindContainerObjects(functions, session, CKO_PUBLIC_KEY, name);
    container.privateKey = !privateKeys.empty();
    container.publicKey = !publicKeys.empty();
    const auto keys = container.privateKey ? privateKeys : publicKeys;
    if (!keys.empty()) {
      container.keyAlgorithm = KeyAlgorithm(functions, session, keys.front());
      container.parameterSet = Attribute(functions, session, keys.front(), CKA_GOSTR3410_PARAMS).value_or("");
    }
    const auto certificates = FindContainerObjects(functions, session, CKO_CERTIFICATE, name);
    if (!certificates.empty()) container.certificate = Attribute(functions, session, certificates.front(), CKA_VALUE);
    containers.push_back(std::move(container));
  }
  return containers;
}

std::size_t DeleteContainer(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, const std::string& name) {
  std::size_t destroyed = 0;
  for (const CK_OBJECT_CLASS objectClass : {CKO_CERTIFICATE, CKO_PUBLIC_KEY, CKO_PRIVATE_KEY}) {
    for (const CK_OBJECT_HANDLE object : FindContainerObjects(functions, session, objectClass, name)) {
      CheckRv(functions.C_DestroyObject(session, object));
      ++destroyed;
    }
  }
  return destroyed;
}

}  // namespace zt::tool

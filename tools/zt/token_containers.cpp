// Finding, reading and destroying the objects of containers.
#include "token_containers.h"

#include <p11-kit/pkcs11x.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "admin_module.h"
#include "loader/object_search.h"
#include "loader/two_call_reads.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

// The module calls of a search on zt's session, and zt's failures for it.
struct ToolSearchCalls {
  CK_FUNCTION_LIST& functions;
  CK_SESSION_HANDLE session;
  CK_RV Init(CK_ATTRIBUTE* criteria, CK_ULONG count) const {
    return functions.C_FindObjectsInit(session, criteria, count);
  }
  CK_RV Find(CK_OBJECT_HANDLE* handles, CK_ULONG max, CK_ULONG* found) const {
    return functions.C_FindObjects(session, handles, max, found);
  }
  CK_RV Final() const noexcept { return functions.C_FindObjectsFinal(session); }
  [[noreturn]] static void Fail(const char* function, CK_RV result) {
    throw CodeFailure(static_cast<uint32_t>(result), {}, function);
  }
  [[noreturn]] static void FailTooMany(CK_ULONG found, CK_ULONG asked) {
    throw ToolFailure(
        TrFormat("the token module answered C_FindObjects with %lu objects where at most %lu were "
                 "asked for",
                 static_cast<unsigned long>(found), static_cast<unsigned long>(asked)));
  }
  [[noreturn]] static void FailTooLong() {
    throw ToolFailure(TrFormat("the token module's search was stopped after %lu objects",
                               static_cast<unsigned long>(loader::kMaxObjectsPerSearch)));
  }
};

// Every object matching the criteria, 64 handles at a time; the search is ended whatever
// happens, and a refused C_FindObjects fails with its code.
std::vector<CK_OBJECT_HANDLE> Search(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_ATTRIBUTE* criteria,
                                     CK_ULONG count) {
  loader::ObjectSearch<ToolSearchCalls> search(ToolSearchCalls{functions, session}, criteria, count);
  std::vector<CK_OBJECT_HANDLE> found;
  const CK_RV result = search.Collect<64>(found);
  if (result != CKR_OK) ToolSearchCalls::Fail("C_FindObjects", result);
  return found;  // ended by the destructor, as zt always ended its searches
}

// The attribute's bytes, or nullopt when the object does not reveal it (any refusal, an
// unavailable length, a value above the size cap or one that grew between the calls).
std::optional<std::string> Attribute(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type) {
  std::string value;
  const loader::AttributeRead read = loader::ReadAttributeValue(
      [&](CK_ATTRIBUTE& attribute) { return functions.C_GetAttributeValue(session, object, &attribute, 1); }, type,
      [&](CK_ULONG length) {
        value.resize(length);
        return value.data();
      });
  if (read.outcome != loader::AttributeRead::Outcome::kRead) return std::nullopt;
  value.resize(read.length);
  return value;
}

std::vector<CK_OBJECT_HANDLE> FindByClass(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session,
                                          CK_OBJECT_CLASS objectClass) {
  CK_ATTRIBUTE criteria{CKA_CLASS, &objectClass, sizeof objectClass};
  return Search(functions, session, &criteria, 1);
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
  return Search(functions, session, criteria, 2);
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
      CheckRv("C_DestroyObject", functions.C_DestroyObject(session, object));
      ++destroyed;
    }
  }
  return destroyed;
}

}  // namespace zt::tool

// The key containers of a token as libztcore makes them: a private key, its public key
// and at most one certificate that share the container's name as CKA_ID. Read and
// removed through standard PKCS#11 calls on a logged-in user session.
#pragma once

#include <p11-kit/pkcs11.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zt::tool {

struct TokenContainer {
  std::string name;                        // the CKA_ID bytes (UTF-8 as libztcore writes them)
  std::string keyAlgorithm;                // "gost2001", "gost2012-256", "gost2012-512", or the key type
  std::string publicKey;                   // the public key's CKA_VALUE, "" when there is no public key
  std::optional<std::string> certificate;  // DER
};

// What a session sees under one CKA_ID: the keys, their algorithm and parameter set, and
// the first certificate.
struct ContainerObjects {
  std::string name;
  bool privateKey = false;
  bool publicKey = false;
  std::string keyAlgorithm;                // as in TokenContainer, "" when no key is seen
  std::string parameterSet;                // the DER of CKA_GOSTR3410_PARAMS, "" when not given
  std::optional<std::string> certificate;  // DER
};

// Every CKA_ID of a private key, a public key or a certificate the session sees, sorted
// by name: without a login, what the public objects show.
std::vector<ContainerObjects> ListContainerObjects(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session);

// Every container (one per distinct CKA_ID of a private key), sorted by name.
std::vector<TokenContainer> ListContainers(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session);

// The CKA_LABEL of every private key by its CKA_ID (the first key of an ID); keys
// without a label are left out.
std::map<std::string, std::string> PrivateKeyLabels(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session);

// Every object of the class with the CKA_ID, in the module's order.
std::vector<CK_OBJECT_HANDLE> FindContainerObjects(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session,
                                                   CK_OBJECT_CLASS objectClass, const std::string& name);

// Destroys the certificates, then the public keys, then the private keys under the name;
// the number of objects destroyed. A refused destruction ends it with a CodeFailure.
std::size_t DeleteContainer(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, const std::string& name);

}  // namespace zt::tool

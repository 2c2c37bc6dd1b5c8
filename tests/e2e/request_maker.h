// Requests made with OpenSSL and its GOST engine for the tests of `zt request check`:
// any subject, attribute by attribute with the string type chosen, any extensions, a
// key of each GOST algorithm, and a signature that may be spoiled.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zt::test {

struct SubjectEntry {
  std::string oid;
  int stringType;  // V_ASN1_NUMERICSTRING, V_ASN1_UTF8STRING, ...
  std::string value;
};

struct MadeRequest {
  std::string keyAlgorithm = "gost2012_256";  // OpenSSL's name: gost2001, gost2012_256, gost2012_512
  std::vector<SubjectEntry> subject;
  std::vector<std::pair<std::string, std::string>> extensions;  // name and value, as in an OpenSSL configuration
  bool spoilSignature = false;
};

// The DER of the request; "" when OpenSSL or its GOST engine failed (the reason in *error).
std::string MakeRequestDer(const MadeRequest& made, std::string* error);

// The extensions of a qualified certificate's request, as zt's builders ask for them.
std::vector<std::pair<std::string, std::string>> QualifiedExtensions();

}  // namespace zt::test

// Reading PKCS#10 requests and names through OpenSSL and its GOST engine: the one place
// of zt that verifies signatures. A request comes as PEM, DER or the library's one-line
// base64; what it holds comes out as plain values for the rule checks and the output.
#pragma once

#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

namespace zt::tool {

// One attribute of a distinguished name, in the name's order.
struct NameAttribute {
  std::string oid;    // dotted decimal
  int stringType;     // V_ASN1_NUMERICSTRING, V_ASN1_UTF8STRING, ...
  std::string value;  // UTF-8
};

struct RequestExtension {
  std::string oid;
  std::string name;  // OpenSSL's short name, or the OID
  bool critical;
  std::string text;  // as OpenSSL prints it, on one line
};

struct RequestContents {
  bool signatureVerified = false;
  std::string signatureProblem;  // why not, when not verified
  std::string keyAlgorithmOid;
  std::vector<std::string> keyParameterOids;  // the parameter set, then the digest's, when given
  std::vector<NameAttribute> subject;
  std::vector<RequestExtension> extensions;
};

// Null when the bytes are no request in any of the forms above. Throws ToolFailure when
// the GOST engine cannot be loaded.
std::optional<RequestContents> ReadRequest(const std::string& bytes);

// The attributes of a certificate's subject.
std::vector<NameAttribute> NameAttributes(const X509_NAME* name);

// "NumericString", "PrintableString", "UTF8String", ...
std::string StringTypeName(int stringType);

}  // namespace zt::tool

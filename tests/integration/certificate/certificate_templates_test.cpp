// The certificate object's template under ZTCORE_TEMPLATES: the standard template adds
// CKA_CERTIFICATE_TYPE and the subject, issuer and serial number of the certificate as
// pkcs11-tool writes them (the DER of each); "auto" sends it once after a template refusal
// of the specified one, and a module that accepts the specified one never sees it.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "certificate_test_fixture.h"
#include "ztcore.h"

namespace zt::test {
namespace {

struct Parts {
  Bytes subject;
  Bytes issuer;
  Bytes serialNumber;
};

template <typename Part>
Bytes Der(const Part* part, int (*encode)(const Part*, unsigned char**)) {
  Bytes der(static_cast<std::size_t>(encode(part, nullptr)));
  unsigned char* out = der.data();
  encode(part, &out);
  return der;
}

Parts PartsOf(const Bytes& certificate) {
  const unsigned char* cursor = certificate.data();
  std::unique_ptr<X509, decltype(&X509_free)> decoded(
      d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size())), X509_free);
  EXPECT_NE(decoded, nullptr);
  if (decoded == nullptr) return {};
  return {Der<X509_NAME>(X509_get_subject_name(decoded.get()), i2d_X509_NAME),
          Der<X509_NAME>(X509_get_issuer_name(decoded.get()), i2d_X509_NAME),
          Der<ASN1_INTEGER>(X509_get0_serialNumber(decoded.get()), i2d_ASN1_INTEGER)};
}

Bytes UlongBytes(CK_ULONG value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

class CertificateTemplates : public CountedCallsTest {
 protected:
  void TearDown() override {
    unsetenv("ZTCORE_TEMPLATES");
    CountedCallsTest::TearDown();
  }

  // A container with a certificate file for its key; the file's path.
  std::string PrepareContainer(const std::string& name) {
    MakeContainer(name);
    return WriteFile(name + ".der", CertificateFor(name));
  }

  void ExpectStandardObject(const std::string& name) {
    const Bytes value = CertificateAttribute(name, CKA_VALUE);
    const Parts parts = PartsOf(value);
    EXPECT_EQ(CertificateAttribute(name, CKA_CERTIFICATE_TYPE), UlongBytes(CKC_X_509));
    EXPECT_EQ(CertificateAttribute(name, CKA_SUBJECT), parts.subject);
    EXPECT_EQ(CertificateAttribute(name, CKA_ISSUER), parts.issuer);
    EXPECT_EQ(CertificateAttribute(name, CKA_SERIAL_NUMBER), parts.serialNumber);
    EXPECT_FALSE(parts.subject.empty());
  }
};

TEST_F(CertificateTemplates, StandardSendsTheTypeAndTheNamesOfTheCertificate) {
  const std::string path = PrepareContainer("standard");
  setenv("ZTCORE_TEMPLATES", "standard", 1);
  const unsigned long before = Calls("C_CreateObject");
  const ExportOutcome outcome = Install(path, "standard");
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  EXPECT_EQ(Calls("C_CreateObject"), before + 1);
  ExpectStandardObject("standard");
}

TEST_F(CertificateTemplates, AnAcceptingModuleGetsTheSpecifiedTemplateOnly) {
  const std::string path = PrepareContainer("specified");
  const unsigned long before = Calls("C_CreateObject");
  const ExportOutcome outcome = Install(path, "specified");
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  EXPECT_EQ(Calls("C_CreateObject"), before + 1);
  // Nothing beyond the specified template: the token's default, an empty subject.
  EXPECT_TRUE(CertificateAttribute("specified", CKA_SUBJECT).empty());
}

TEST_F(CertificateTemplates, AutoRetriesARefusalOnceWithTheStandardTemplate) {
  const std::string first = PrepareContainer("first");
  const std::string second = PrepareContainer("second");
  std::ostringstream rule;
  rule << "C_CreateObject:" << Calls("C_CreateObject") + 1 << ":0xd0";
  setenv("ZTFAULT_FAIL", rule.str().c_str(), 1);
  const unsigned long before = Calls("C_CreateObject");
  ExportOutcome outcome = Install(first, "first");
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  EXPECT_EQ(outcome.code, 0u);
  EXPECT_EQ(Calls("C_CreateObject"), before + 2);
  ExpectStandardObject("first");
  // Remembered: the next certificate goes with the standard template at once.
  outcome = Install(second, "second");
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  EXPECT_EQ(Calls("C_CreateObject"), before + 3);
  ExpectStandardObject("second");
}

TEST_F(CertificateTemplates, SpecifiedReportsTheRefusal) {
  const std::string path = PrepareContainer("refused");
  setenv("ZTCORE_TEMPLATES", "specified", 1);
  std::ostringstream rule;
  rule << "C_CreateObject:" << Calls("C_CreateObject") + 1 << ":0xd0";
  setenv("ZTFAULT_FAIL", rule.str().c_str(), 1);
  const unsigned long before = Calls("C_CreateObject");
  const ExportOutcome outcome = Install(path, "refused");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.code, CKR_TEMPLATE_INCOMPLETE);
  EXPECT_EQ(Calls("C_CreateObject"), before + 1);
  EXPECT_TRUE(Certificates("refused").empty());
}

}  // namespace
}  // namespace zt::test

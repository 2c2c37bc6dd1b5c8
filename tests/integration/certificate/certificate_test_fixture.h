// The fixture of the certificate export tests: a fresh software-token store, the
// library initialised on it, and a view of the token through a session of the test's
// own (containers' key values, installed certificates) that leaves the library's
// login state as it found it.
#pragma once

#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "certificate_text.h"
#include "crafted_certificate.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"

namespace zt::test {

// ASCII or UTF-8 text as the UTF-16 the exports take.
std::u16string Utf16(const std::string& utf8);

// What GetCertificate writes for a DER certificate.
std::string CertificateForm(const Bytes& der);

// What one export call returned, with the last error code after it.
struct ExportOutcome {
  int32_t result;
  uint32_t code;
};

// What the test sees of an installed certificate object.
struct InstalledCertificate {
  Bytes value;
  std::string label;
};

class CertificateExportTest : public ::testing::Test {
 protected:
  // A fresh store with one token, the library initialised on it (Init with no PIN).
  void SetUp() override;
  void TearDown() override;

  // Runs an export and checks that the allocation registry holds afterwards exactly what
  // it held before, whatever the outcome.
  static ExportOutcome Call(const std::function<int32_t()>& exportCall);

  // CreateContainer must succeed.
  static void MakeContainer(const std::string& name);
  // The CKA_VALUE of the container's public key, read by the test's own session.
  Bytes PublicKeyValue(const std::string& name);
  // Every certificate object whose CKA_ID is the name.
  std::vector<InstalledCertificate> Certificates(const std::string& name);
  // How many objects of the class carry the name as CKA_ID.
  std::size_t ObjectCount(CK_OBJECT_CLASS objectClass, const std::string& name);
  // One attribute of the container's one certificate object.
  Bytes CertificateAttribute(const std::string& name, CK_ATTRIBUTE_TYPE type);
  // Stores a certificate object with the CKA_ID and value through the test's own session,
  // as another program could (no key match, no check for one already there).
  void AddCertificateObject(const std::string& name, const Bytes& value);
  // A certificate for the container's key, crafted (no CA needed).
  Bytes CertificateFor(const std::string& containerName);

  std::string WriteFile(const std::string& fileName, const std::string& content);
  std::string WriteFile(const std::string& fileName, const Bytes& content);
  static std::string ReadFile(const std::string& path);

  static ExportOutcome Install(const std::string& path, const std::string& containerName);
  static ExportOutcome Fetch(const std::string& containerName, const std::string& path);

  // The module the fault proxy forwards to, when the library is to go through the proxy.
  virtual std::string ProxiedModule() const { return ""; }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::unique_ptr<FreshTokenStore> store_;

 private:
  // Runs the body with a logged-in session of the test's own, restoring the login state.
  void WithSession(const std::function<void(CK_FUNCTION_LIST*, CK_SESSION_HANDLE)>& body);
  static std::vector<CK_OBJECT_HANDLE> FindObjects(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session,
                                                   CK_OBJECT_CLASS objectClass, const std::string& id);

  std::unique_ptr<Pkcs11Module> module_;
  std::string previousDirectory_;
};

// The same through the fault proxy in front of the software token, which counts every call
// of the module in a file of the store; the proxy's fault rules are cleared after each test.
class CountedCallsTest : public CertificateExportTest {
 protected:
  std::string ProxiedModule() const override { return SoftTokenPath(); }
  void SetUp() override;
  void TearDown() override;

  // How many times the module's function has been called through the proxy.
  unsigned long Calls(const std::string& function) const;

 private:
  std::string countsFile_;
};

}  // namespace zt::test

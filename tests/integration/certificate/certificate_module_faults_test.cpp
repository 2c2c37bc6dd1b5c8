// The certificate exports when the token module fails: each module call they make is
// failed once through the fault proxy. The module's code reaches the caller, nothing is
// installed or left registered, and the next call succeeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "certificate_test_fixture.h"
#include "ztcore.h"

namespace zt::test {
namespace {

class CertificateModuleFaults : public CountedCallsTest {
 protected:
  // Fails the nth call of the function from now on (1 = the next one), once; forwarded
  // first, the call does its work and is then reported failed.
  void FailCall(const std::string& function, unsigned long nth, CK_RV rv, bool forwardedFirst = false) {
    std::ostringstream rule;
    rule << function << ':' << Calls(function) + nth << ":0x" << std::hex << rv;
    setenv(forwardedFirst ? "ZTFAULT_FAIL_AFTER" : "ZTFAULT_FAIL", rule.str().c_str(), 1);
  }
};

struct ModuleFault {
  const char* function = nullptr;
  unsigned long nth = 0;  // which of the export's calls of the function fails
  CK_RV rv = CKR_OK;
  bool forwardedFirst = false;  // the module does the work and then reports the failure
};

TEST_F(CertificateModuleFaults, SetCertificateToContainerPassesTheModulesCodeOn) {
  const ModuleFault faults[] = {
      {"C_Login", 1, CKR_PIN_INCORRECT},
      {"C_FindObjectsInit", 1, CKR_DEVICE_ERROR},      // the private key
      {"C_FindObjectsInit", 2, CKR_DEVICE_ERROR},      // the certificate
      {"C_FindObjectsInit", 3, CKR_DEVICE_ERROR},      // the public key
      {"C_GetAttributeValue", 1, CKR_DEVICE_ERROR},    // the key value's length
      {"C_GetAttributeValue", 2, CKR_DEVICE_REMOVED},  // the key value
      {"C_CreateObject", 1, CKR_DEVICE_MEMORY},
      // The certificate was made: it is looked for under the name and destroyed.
      {"C_CreateObject", 1, CKR_DEVICE_ERROR, true},
  };
  int index = 0;
  for (const ModuleFault& fault : faults) {
    SCOPED_TRACE(std::string(fault.function) + " call " + std::to_string(fault.nth));
    const std::string container = "container-" + std::to_string(++index);
    MakeContainer(container);
    const std::string path = WriteFile(container + ".der", CertificateFor(container));

    FailCall(fault.function, fault.nth, fault.rv, fault.forwardedFirst);
    const ExportOutcome failed = Install(path, container);
    unsetenv("ZTFAULT_FAIL");
    unsetenv("ZTFAULT_FAIL_AFTER");
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(failed.code, fault.rv) << std::hex << failed.code;
    EXPECT_TRUE(Certificates(container).empty());

    const ExportOutcome retried = Install(path, container);
    EXPECT_EQ(retried.result, 1) << std::hex << retried.code;
    EXPECT_EQ(Certificates(container).size(), 1u);
  }
}

TEST_F(CertificateModuleFaults, GetCertificatePassesTheModulesCodeOn) {
  MakeContainer("full");
  const Bytes der = CertificateFor("full");
  ASSERT_EQ(Install(WriteFile("full.der", der), "full").result, 1);
  const ModuleFault faults[] = {
      {"C_Login", 1, CKR_PIN_INCORRECT},
      {"C_FindObjectsInit", 1, CKR_DEVICE_ERROR},
      {"C_GetAttributeValue", 1, CKR_DEVICE_ERROR},
      {"C_GetAttributeValue", 2, CKR_DEVICE_REMOVED},
  };
  for (const ModuleFault& fault : faults) {
    SCOPED_TRACE(std::string(fault.function) + " call " + std::to_string(fault.nth));
    const std::string out = store_->File("full.pem");
    std::remove(out.c_str());
    FailCall(fault.function, fault.nth, fault.rv);
    const ExportOutcome failed = Fetch("full", out);
    unsetenv("ZTFAULT_FAIL");
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(failed.code, fault.rv) << std::hex << failed.code;
    EXPECT_TRUE(ReadFile(out).empty());

    ASSERT_EQ(Fetch("full", out).result, 1);
    EXPECT_EQ(ReadFile(out), CertificateForm(der));
  }
}

}  // namespace
}  // namespace zt::test

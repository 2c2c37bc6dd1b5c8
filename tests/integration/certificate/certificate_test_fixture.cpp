// The certificate export fixture. The test's own session reaches the soft token
// directly (also when the library goes through the fault proxy), so it adds no calls
// to the proxy's counts. Login state is shared by all sessions of a process: the
// test logs in only when nobody is, and logs out only what it logged in.
#include "certificate_test_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fixtures/proxy_call_counts.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {

std::u16string Utf16(const std::string& utf8) {
  std::u16string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t point = byte;
    std::size_t extra = 0;
    if (byte >= 0xf0) {
      point = byte & 0x07, extra = 3;
    } else if (byte >= 0xe0) {
      point = byte & 0x0f, extra = 2;
    } else if (byte >= 0xc0) {
      point = byte & 0x1f, extra = 1;
    }
    for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    }
    i += extra + 1;
    if (point >= 0x10000) {
      point -= 0x10000;
      text.push_back(static_cast<char16_t>(0xd800 + (point >> 10)));
      text.push_back(static_cast<char16_t>(0xdc00 + (point & 0x3ff)));
    } else {
      text.push_back(static_cast<char16_t>(point));
    }
  }
  return text;
}

std::string CertificateForm(const Bytes& der) {
  return "-----BEGIN CERTIFICATE-----" + Base64(der) + "-----END CERTIFICATE-----";
}

void CertificateExportTest::SetUp() {
  store_ = std::make_unique<FreshTokenStore>();
  const std::string proxied = ProxiedModule();
  if (!proxied.empty()) {
    setenv("ZTFAULT_MODULE", proxied.c_str(), 1);
    setenv("ZTCORE_MODULE", FaultProxyPath().c_str(), 1);
  }
  // ztcore.log goes to the current directory: keep it in the test's own directory.
  char* current = getcwd(nullptr, 0);
  if (current != nullptr) previousDirectory_ = current;
  std::free(current);
  ASSERT_EQ(chdir(store_->Directory().c_str()), 0);
  ASSERT_EQ(Init(nullptr), 1) << "Init failed with 0x" << std::hex << GetErrorCode();
  module_ = std::make_unique<Pkcs11Module>(SoftTokenPath());
  ASSERT_TRUE(module_->Loaded());
}

void CertificateExportTest::TearDown() {
  if (!previousDirectory_.empty()) {
    EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
  }
}

ExportOutcome CertificateExportTest::Call(const std::function<int32_t()>& exportCall) {
  const std::size_t entriesBefore = RegistryEntryCount();
  const int32_t result = exportCall();
  const uint32_t code = GetErrorCode();
  EXPECT_EQ(RegistryEntryCount(), entriesBefore)
      << "the export left blocks registered (result " << result << ", code 0x" << std::hex << code << ")";
  return {result, code};
}

ExportOutcome CertificateExportTest::Install(const std::string& path, const std::string& containerName) {
  const std::u16string widePath = Utf16(path);
  const std::u16string wideName = Utf16(containerName);
  return Call([&] { return SetCertificateToContainer(widePath.c_str(), wideName.c_str()); });
}

ExportOutcome CertificateExportTest::Fetch(const std::string& containerName, const std::string& path) {
  const std::u16string widePath = Utf16(path);
  const std::u16string wideName = Utf16(containerName);
  return Call([&] { return GetCertificate(wideName.c_str(), widePath.c_str()); });
}

void CertificateExportTest::MakeContainer(const std::string& name) {
  const std::u16string wideName = Utf16(name);
  ASSERT_EQ(CreateContainer(wideName.c_str()), 1)
      << "CreateContainer(" << name << ") failed with 0x" << std::hex << GetErrorCode();
}

void CertificateExportTest::WithSession(const std::function<void(CK_FUNCTION_LIST*, CK_SESSION_HANDLE)>& body) {
  CK_FUNCTION_LIST* module = module_->Functions();
  // The library initialised the module already; the test never finalises it.
  const CK_RV initialised = module->C_Initialize(nullptr);
  ASSERT_TRUE(initialised == CKR_OK || initialised == CKR_CRYPTOKI_ALREADY_INITIALIZED) << initialised;
  CK_SLOT_ID slots[16];
  CK_ULONG count = 16;
  ASSERT_EQ(module->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  ASSERT_GE(count, 1u);
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  ASSERT_EQ(module->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), CKR_OK);
  std::string pin = kDefaultUserPin;
  const CK_RV login = module->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
  EXPECT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) << login;
  body(module, session);
  if (login == CKR_OK) module->C_Logout(session);
  module->C_CloseSession(session);
}

std::vector<CK_OBJECT_HANDLE> CertificateExportTest::FindObjects(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session,
                                                                 CK_OBJECT_CLASS objectClass, const std::string& id) {
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                           {CKA_ID, const_cast<char*>(id.data()), id.size()}};
  std::vector<CK_OBJECT_HANDLE> found;
  EXPECT_EQ(module->C_FindObjectsInit(session, search, 2), CKR_OK);
  CK_OBJECT_HANDLE handles[16];
  CK_ULONG count = 0;
  while (module->C_FindObjects(session, handles, 16, &count) == CKR_OK && count > 0) {
    found.insert(found.end(), handles, handles + count);
  }
  EXPECT_EQ(module->C_FindObjectsFinal(session), CKR_OK);
  return found;
}

namespace {

Bytes ReadAttribute(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                    CK_ATTRIBUTE_TYPE type) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  EXPECT_EQ(module->C_GetAttributeValue(session, object, &attribute, 1), CKR_OK);
  Bytes value(attribute.ulValueLen);
  attribute.pValue = value.data();
  EXPECT_EQ(module->C_GetAttributeValue(session, object, &attribute, 1), CKR_OK);
  return value;
}

}  // namespace

Bytes CertificateExportTest::PublicKeyValue(const std::string& name) {
  Bytes value;
  WithSession([&](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
    const auto keys = FindObjects(module, session, CKO_PUBLIC_KEY, name);
    ASSERT_EQ(keys.size(), 1u) << "public keys of " << name;
    value = ReadAttribute(module, session, keys[0], CKA_VALUE);
  });
  return value;
}

std::vector<InstalledCertificate> CertificateExportTest::Certificates(const std::string& name) {
  std::vector<InstalledCertificate> certificates;
  WithSession([&](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
    for (CK_OBJECT_HANDLE handle : FindObjects(module, session, CKO_CERTIFICATE, name)) {
      const Bytes label = ReadAttribute(module, session, handle, CKA_LABEL);
      certificates.push_back(
          {ReadAttribute(module, session, handle, CKA_VALUE), std::string(label.begin(), label.end())});
    }
  });
  return certificates;
}

std::size_t CertificateExportTest::ObjectCount(CK_OBJECT_CLASS objectClass, const std::string& name) {
  std::size_t count = 0;
  WithSession([&](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
    count = FindObjects(module, session, objectClass, name).size();
  });
  return count;
}

Bytes CertificateExportTest::CertificateAttribute(const std::string& name, CK_ATTRIBUTE_TYPE type) {
  Bytes value;
  WithSession([&](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
    const auto certificates = FindObjects(module, session, CKO_CERTIFICATE, name);
    ASSERT_EQ(certificates.size(), 1u) << "certificates of " << name;
    value = ReadAttribute(module, session, certificates[0], type);
  });
  return value;
}

void CertificateExportTest::AddCertificateObject(const std::string& name, const Bytes& value) {
  WithSession([&](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certificateType = CKC_X_509;
    CK_BBOOL onToken = CK_TRUE;
    CK_ATTRIBUTE object[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                             {CKA_CERTIFICATE_TYPE, &certificateType, sizeof certificateType},
                             {CKA_TOKEN, &onToken, sizeof onToken},
                             {CKA_ID, const_cast<char*>(name.data()), name.size()},
                             {CKA_VALUE, const_cast<uint8_t*>(value.data()), value.size()}};
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    ASSERT_EQ(module->C_CreateObject(session, object, 5, &handle), CKR_OK);
  });
}

Bytes CertificateExportTest::CertificateFor(const std::string& containerName) {
  return CraftCertificate(GostSubjectPublicKey(PublicKeyValue(containerName)));
}

std::string CertificateExportTest::WriteFile(const std::string& fileName, const std::string& content) {
  std::string path = store_->File(fileName);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string CertificateExportTest::WriteFile(const std::string& fileName, const Bytes& content) {
  return WriteFile(fileName, std::string(content.begin(), content.end()));
}

std::string CertificateExportTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CountedCallsTest::SetUp() {
  CertificateExportTest::SetUp();
  countsFile_ = store_->File("proxy-counts");
  setenv("ZTFAULT_COUNTS_FILE", countsFile_.c_str(), 1);
}

void CountedCallsTest::TearDown() {
  unsetenv("ZTFAULT_FAIL");
  unsetenv("ZTFAULT_FAIL_AFTER");
  CertificateExportTest::TearDown();
}

unsigned long CountedCallsTest::Calls(const std::string& function) const {
  return ReadCallCount(countsFile_, function);
}

}  // namespace zt::test

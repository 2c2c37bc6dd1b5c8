// Requests built by the library (ZTCORE_REQUEST_BUILDER=library, or a module without
// createCSR): the same body as the software token's createCSR for the same key and
// record, in both orders; a signature OpenSSL accepts; the setting's unknown values; and
// the whole request path through OpenSC's pkcs11-spy, which forwards no vendor function,
// and through a module that exports nothing but C_GetFunctionList.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "request_der_parts.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr char kBuilderSetting[] = "ZTCORE_REQUEST_BUILDER";
constexpr char kSpyPath[] = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";

class LibraryBuiltRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
  }
  void TearDown() override {
    unsetenv(kBuilderSetting);
    unsetenv("ZTCORE_MODULE");
  }

  // The request file decoded and split, with OpenSSL's verdict on its signature.
  RequestParts Parts(const std::string& name) {
    const std::string path = store_.File(name);
    std::string output;
    EXPECT_TRUE(OpensslVerifiesRequest(path, &output)) << name << ": " << output;
    std::optional<DecodedRequest> decoded = DecodeRequestFile(path);
    EXPECT_TRUE(decoded.has_value()) << name;
    if (!decoded) return {};
    std::optional<RequestParts> parts = SplitRequest(decoded->der);
    EXPECT_TRUE(parts.has_value()) << name;
    return parts.value_or(RequestParts{});
  }

  // Init on the module ZTCORE_MODULE names, then a new container with its request and a
  // second request for it: both verify and have the same body.
  void ExpectBothRequestsThroughTheModule() {
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    const std::size_t registryBefore = RegistryEntryCount();
    ZtCertRequest record = EveryField(1, u"без createCSR", u"info@romashka.ru");
    ASSERT_EQ(CreateCertificateRequest(&record, Wide(store_.File("new.csr")).c_str()), 1) << std::hex << GetErrorCode();
    ASSERT_EQ(CreateRequest(&record, Wide(store_.File("again.csr")).c_str()), 1) << std::hex << GetErrorCode();
    EXPECT_EQ(RegistryEntryCount(), registryBefore);
    const RequestParts made = Parts("new.csr");
    const RequestParts again = Parts("again.csr");
    EXPECT_FALSE(made.body.empty());
    EXPECT_EQ(made.body, again.body);
  }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
};

struct BuilderOrder {
  const char* name;
  const char* first;   // makes the container and its request
  const char* second;  // makes a second request for the same container
};

TEST_F(LibraryBuiltRequests, HaveTheBodyOfTheModulesRequestForTheSameKeyAndRecord) {
  const BuilderOrder orders[] = {
      {"module, then library", "module", "library"},
      {"library, then module", "library", "module"},
  };
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  const std::size_t registryBefore = RegistryEntryCount();
  int container = 0;
  for (const BuilderOrder& order : orders) {
    SCOPED_TRACE(order.name);
    for (uint32_t kind : {1u, 2u, 3u}) {
      SCOPED_TRACE(kind);
      const std::u16string name = u"пара" + std::u16string(1, static_cast<char16_t>(u'0' + container++));
      ZtCertRequest record = EveryField(kind, name.c_str(), kind == 3 ? nullptr : u"info@romashka.ru");
      setenv(kBuilderSetting, order.first, 1);
      ASSERT_EQ(CreateCertificateRequest(&record, Wide(store_.File("first.csr")).c_str()), 1)
          << std::hex << GetErrorCode();
      setenv(kBuilderSetting, order.second, 1);
      ASSERT_EQ(CreateRequest(&record, Wide(store_.File("second.csr")).c_str()), 1) << std::hex << GetErrorCode();
      const RequestParts first = Parts("first.csr");
      const RequestParts second = Parts("second.csr");
      EXPECT_FALSE(first.body.empty());
      EXPECT_EQ(first.body, second.body);
      EXPECT_EQ(first.signatureAlgorithm, second.signatureAlgorithm);
      // 64 signature bytes after the count of unused bits.
      EXPECT_EQ(second.signature.size(), 2u + 1u + 64u);
      EXPECT_EQ(RegistryEntryCount(), registryBefore);
    }
  }
}

TEST_F(LibraryBuiltRequests, AnUnknownBuilderSettingFailsInit) {
  for (const char* value : {"vendor", "Library", "module "}) {
    SCOPED_TRACE(value);
    setenv(kBuilderSetting, value, 1);
    EXPECT_EQ(Init(nullptr), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
  }
  // An empty value is no value: the default.
  setenv(kBuilderSetting, "", 1);
  EXPECT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
}

TEST_F(LibraryBuiltRequests, AreMadeThroughPkcs11SpyWhichForwardsNoVendorFunction) {
  if (!FileExists(kSpyPath)) GTEST_SKIP() << "OpenSC's pkcs11-spy is not installed";
  const std::string log = store_.File("spy.log");
  setenv("PKCS11SPY", SoftTokenPath().c_str(), 1);
  setenv("PKCS11SPY_OUTPUT", log.c_str(), 1);
  setenv("ZTCORE_MODULE", kSpyPath, 1);
  ExpectBothRequestsThroughTheModule();
  const std::string calls = ReadWholeFile(log).value_or("");
  for (const char* call : {"C_GetMechanismList", "C_SignInit", "C_Sign"}) {
    EXPECT_NE(calls.find(call), std::string::npos) << call << " did not go through the spy";
  }
  unsetenv("PKCS11SPY");
  unsetenv("PKCS11SPY_OUTPUT");
}

TEST_F(LibraryBuiltRequests, AreMadeThroughAModuleThatExportsOnlyItsFunctionTable) {
  PutProxyInFront(ListOnlyProxyPath());
  ExpectBothRequestsThroughTheModule();
  unsetenv("ZTFAULT_MODULE");
}

}  // namespace
}  // namespace zt::test

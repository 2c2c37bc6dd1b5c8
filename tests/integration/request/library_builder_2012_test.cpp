// Requests for GOST R 34.10-2001 and 2012 keys made by a generic client (OpenSC's
// pkcs11-tool) in the software token: the library builds the same body as the token's
// createCSR for each algorithm and parameter set, with the signature algorithm of the key,
// and OpenSSL verifies both (GnuTLS's certtool too for 2012 keys on the curves it knows).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../../unit/common/every_field_request.h"
#include "fixtures/proxy_call_counts.h"
#include "fixtures/fresh_token_store.h"
#include "request_der_parts.h"
#include "request_inspection.h"
#include "ztcore.h"

namespace zt::test {
namespace {

// Runs a command line whose parts are our own fixed texts and mkdtemp paths.
bool RunCommand(const std::string& command, std::string* output = nullptr) {
  // NOLINTNEXTLINE(cert-env33-c): the command line is the test's own (see above)
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[512];
  std::string text;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (output != nullptr) *output = text;
  return pclose(pipe) == 0;
}

// What pkcs11-tool needs in front of its command line to load our module: under
// AddressSanitizer the runtime must come first.
std::string ToolEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
  std::string runtime;
  RunCommand("gcc -print-file-name=libasan.so", &runtime);
  return "ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD=" + runtime.substr(0, runtime.find('\n')) + " ";
#else
  return "";
#endif
}

// The hexadecimal CKA_ID of an ASCII container name.
std::string HexId(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : name) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

struct KeyCase {
  const char* keyType;       // pkcs11-tool's --key-type
  const char* container;     // ASCII, so that pkcs11-tool's --id is its hex form
  Bytes signatureAlgorithm;  // the DER of the request's signatureAlgorithm
  // GnuTLS 3.7 checks 2012 requests on the curves it knows (here CryptoPro A and TC26 512 A);
  // for 2001 requests it reports a failure even for OpenSSL's own.
  bool certtoolChecks;
};

// SEQUENCE { OID, NULL } of the GOST signature algorithms.
const Bytes kGost2001{0x30, 0x0A, 0x06, 0x06, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x03, 0x05, 0x00};
const Bytes kGost2012_256{0x30, 0x0C, 0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x03, 0x02, 0x05, 0x00};
const Bytes kGost2012_512{0x30, 0x0C, 0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x03, 0x03, 0x05, 0x00};

TEST(LibraryBuiltRequestsForEveryAlgorithm, MatchTheModulesBodyAndVerify) {
  if (!RunCommand("command -v pkcs11-tool")) GTEST_SKIP() << "pkcs11-tool is not installed";
  const bool haveCerttool = RunCommand("command -v certtool");
  FreshTokenStore store;
  ASSERT_FALSE(store.Directory().empty());
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  const KeyCase cases[] = {
      {"GOSTR3410:A", "k2001a", kGost2001, false},
      {"GOSTR3410:B", "k2001b", kGost2001, false},
      {"GOSTR3410-2012-256:A", "k256tc26a", kGost2012_256, false},
      {"GOSTR3410-2012-256:B", "k256cpa", kGost2012_256, true},
      {"GOSTR3410-2012-256:D", "k256cpc", kGost2012_256, false},
      {"GOSTR3410-2012-512:A", "k512a", kGost2012_512, true},
      {"GOSTR3410-2012-512:C", "k512c", kGost2012_512, false},
  };
  const std::string tool =
      ToolEnvironment() + "pkcs11-tool --module '" + SoftTokenPath() + "' --login --pin " + kDefaultUserPin;
  for (const KeyCase& c : cases) {
    std::string output;
    ASSERT_TRUE(RunCommand(tool + " --keypairgen --key-type " + c.keyType + " --id " + HexId(c.container), &output))
        << output;
  }
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.keyType);
    const std::string container = c.container;
    const std::u16string name(container.begin(), container.end());
    ZtCertRequest record = EveryField(1, name.c_str(), u"info@romashka.ru");
    RequestParts parts[2];
    const char* builders[] = {"module", "library"};
    for (int i = 0; i < 2; ++i) {
      setenv("ZTCORE_REQUEST_BUILDER", builders[i], 1);
      const std::string path = store.File(container + "-" + builders[i] + ".csr");
      ASSERT_EQ(CreateRequest(&record, Wide(path).c_str()), 1) << builders[i] << std::hex << GetErrorCode();
      std::string verdict;
      EXPECT_TRUE(OpensslVerifiesRequest(path, &verdict)) << builders[i] << ": " << verdict;
      if (c.certtoolChecks && haveCerttool) {
        EXPECT_TRUE(RunCommand("certtool --crq-info --infile '" + path + "' | grep -q 'Self signature: verified'"))
            << builders[i];
      }
      std::optional<DecodedRequest> decoded = DecodeRequestFile(path);
      ASSERT_TRUE(decoded.has_value());
      std::optional<RequestParts> split = SplitRequest(decoded->der);
      ASSERT_TRUE(split.has_value());
      parts[i] = *split;
    }
    EXPECT_EQ(parts[0].body, parts[1].body);
    EXPECT_EQ(parts[0].signatureAlgorithm, c.signatureAlgorithm);
    EXPECT_EQ(parts[1].signatureAlgorithm, c.signatureAlgorithm);
  }
  unsetenv("ZTCORE_REQUEST_BUILDER");
}

struct DigestPlace {
  const char* name;
  const char* hidden;  // ZTFAULT_HIDE_MECHANISMS
  unsigned long tokenDigests;
};

// Through the fault proxy, which hides the one-step 2012 mechanisms (0xD4321008, ...09)
// and the 2012 digests (0xD4321012, ...13) as a token without them would.
TEST(LibraryBuiltRequestsForEveryAlgorithm, Have2012DigestsMadeOnTheTokenOrTheHostWithoutOneStepMechanisms) {
  if (!RunCommand("command -v pkcs11-tool")) GTEST_SKIP() << "pkcs11-tool is not installed";
  FreshTokenStore store;
  ASSERT_FALSE(store.Directory().empty());
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  const std::string tool =
      ToolEnvironment() + "pkcs11-tool --module '" + SoftTokenPath() + "' --login --pin " + kDefaultUserPin;
  for (const char* keyType : {"GOSTR3410-2012-256:B", "GOSTR3410-2012-512:A"}) {
    std::string output;
    ASSERT_TRUE(RunCommand(
        tool + " --keypairgen --key-type " + keyType + " --id " + HexId(std::string("k") + keyType[15]), &output))
        << output;
  }
  const std::string counts = store.File("counts");
  PutProxyInFront(FaultProxyPath(), counts);
  setenv("ZTCORE_REQUEST_BUILDER", "library", 1);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  const DigestPlace places[] = {
      {"one-step mechanism", "", 0},
      {"digest on the token", "0xd4321008,0xd4321009", 1},
      {"digest on the host", "0xd4321008,0xd4321009,0xd4321012,0xd4321013", 0},
  };
  int request = 0;
  for (const DigestPlace& place : places) {
    SCOPED_TRACE(place.name);
    setenv("ZTFAULT_HIDE_MECHANISMS", place.hidden, 1);
    for (const char* container : {"k2", "k5"}) {
      SCOPED_TRACE(container);
      const std::u16string name(container, container + 2);
      ZtCertRequest record = EveryField(2, name.c_str(), u"info@romashka.ru");
      const std::string path = store.File("request" + std::to_string(request++) + ".csr");
      const unsigned long digestsBefore = ReadCallCount(counts, "C_Digest");
      ASSERT_EQ(CreateRequest(&record, Wide(path).c_str()), 1) << std::hex << GetErrorCode();
      EXPECT_EQ(ReadCallCount(counts, "C_Digest") - digestsBefore, place.tokenDigests);
      std::string verdict;
      EXPECT_TRUE(OpensslVerifiesRequest(path, &verdict)) << verdict;
    }
  }
  for (const char* setting : {"ZTCORE_MODULE", "ZTFAULT_MODULE", "ZTFAULT_COUNTS_FILE", "ZTCORE_REQUEST_BUILDER",
                              "ZTFAULT_HIDE_MECHANISMS"}) {
    unsetenv(setting);
  }
}

}  // namespace
}  // namespace zt::test

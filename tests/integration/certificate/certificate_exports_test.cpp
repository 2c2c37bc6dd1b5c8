// GetCertificate and SetCertificateToContainer against the real soft token: the forms
// a certificate file may take, what is refused and with which code, and that nothing
// is installed or left registered by a refused call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "certificate_test_fixture.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using CertificateExports = CertificateExportTest;

bool IsIdentifierText(const std::string& label) {
  if (label.size() != 32) return false;
  return std::ranges::all_of(label, [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c));
  });
}

TEST_F(CertificateExports, InstallsEveryFileFormAndReadsTheCertificateBack) {
  const struct {
    const char* name;
    std::string (*content)(const Bytes& der);
  } forms[] = {
      {"DER", [](const Bytes& der) { return std::string(der.begin(), der.end()); }},
      {"plain base64", [](const Bytes& der) { return Base64(der); }},
      {"base64 in CR LF lines", [](const Bytes& der) { return WithLineBreaks(Base64(der), 64, "\r\n"); }},
      {"PEM",
       [](const Bytes& der) {
         return "-----BEGIN CERTIFICATE-----\n" + WithLineBreaks(Base64(der), 64, "\n") + "-----END CERTIFICATE-----\n";
       }},
      {"the certificate form", [](const Bytes& der) { return CertificateForm(der); }},
  };
  int index = 0;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string container = "container-" + std::to_string(++index);
    MakeContainer(container);
    const Bytes der = CertificateFor(container);
    const std::string path = WriteFile(container + ".in", form.content(der));

    const ExportOutcome installed = Install(path, container);
    ASSERT_EQ(installed.result, 1) << std::hex << installed.code;
    EXPECT_EQ(installed.code, 0u);
    const auto certificates = Certificates(container);
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0].value, der);
    EXPECT_TRUE(IsIdentifierText(certificates[0].label)) << certificates[0].label;

    const std::string out = store_->File(container + ".out");
    ASSERT_EQ(Fetch(container, out).result, 1);
    EXPECT_EQ(ReadFile(out), CertificateForm(der));

    // A container holds one certificate; the same file again is refused.
    const ExportOutcome again = Install(path, container);
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.code, LIBR_CERT_EXISTS);
    EXPECT_EQ(Certificates(container).size(), 1u);
  }
}

TEST_F(CertificateExports, EachCertificateObjectGetsAFreshLabel) {
  MakeContainer("first");
  MakeContainer("second");
  ASSERT_EQ(Install(WriteFile("first.der", CertificateFor("first")), "first").result, 1);
  ASSERT_EQ(Install(WriteFile("second.der", CertificateFor("second")), "second").result, 1);
  const auto first = Certificates("first");
  const auto second = Certificates("second");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0].label, second[0].label);
}

TEST_F(CertificateExports, ANonAsciiContainerNameFindsItsCertificate) {
  const std::string name = "Контейнер №1 \xF0\x9F\x94\x91";  // Cyrillic, a sign and a character beyond the BMP
  MakeContainer(name);
  const Bytes der = CertificateFor(name);
  ASSERT_EQ(Install(WriteFile("cert.der", der), name).result, 1);
  ASSERT_EQ(Certificates(name).size(), 1u);
  const std::string out = store_->File("cert.pem");
  ASSERT_EQ(Fetch(name, out).result, 1);
  EXPECT_EQ(ReadFile(out), CertificateForm(der));
}

TEST_F(CertificateExports, RefusesWhatCannotBeInstalledAndInstallsNothing) {
  MakeContainer("target");
  MakeContainer("other");
  MakeContainer("installed");
  ASSERT_EQ(Install(WriteFile("installed.der", CertificateFor("installed")), "installed").result, 1);
  ASSERT_EQ(Fetch("installed", store_->File("installed.pem")).result, 1);

  const Bytes good = CertificateFor("target");
  std::mt19937 random(20240601);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps a failure reproducible
  Bytes randomBytes(300);
  for (uint8_t& byte : randomBytes) byte = static_cast<uint8_t>(random());
  const auto makeLargeFile = [this](off_t size) {
    std::string path = store_->File("large.bin");
    std::ofstream(path, std::ios::binary).close();
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    return path;
  };

  const struct {
    const char* name;
    std::function<std::string()> file;
    std::string container;
    uint32_t code;
  } cases[] = {
      {"GetCertificate's file given back", [&] { return store_->File("installed.pem"); }, "installed",
       LIBR_CERT_EXISTS},
      {"another container's certificate", [&] { return WriteFile("other.der", CertificateFor("other")); }, "target",
       LIBR_CERT_MISMATCH},
      {"a key value of 128 bytes",
       [&] {
         Bytes longKey = PublicKeyValue("target");
         longKey.resize(128, 0x5a);
         return WriteFile("long.der", CraftCertificate(GostSubjectPublicKey(longKey)));
       },
       "target", LIBR_CERT_MISMATCH},
      {"a garbage SubjectPublicKeyInfo",
       [&] {
         return WriteFile("garbage.der", CraftCertificate({0xde, 0xad, 0xbe, 0xef, 0x00}, "1.2.3.4"));
       },
       "target", LIBR_CERT_MISMATCH},
      {"text that is neither base64 nor a certificate",
       [&] { return WriteFile("text.txt", std::string("This is not a certificate, honestly.\n")); }, "target",
       LIBR_LIBRARY_ERROR},
      {"base64 of random bytes", [&] { return WriteFile("random.b64", Base64(randomBytes)); }, "target",
       LIBR_LIBRARY_ERROR},
      {"truncated DER", [&] { return WriteFile("truncated.der", Bytes(good.begin(), good.end() - 10)); }, "target",
       LIBR_LIBRARY_ERROR},
      // Far larger than any certificate: refused before it is read.
      {"a 50 MB file", [&] { return makeLargeFile(50L * 1024 * 1024); }, "target", LIBR_FILE_ERROR},
      {"a file of 1 MiB and a byte", [&] { return makeLargeFile(1024L * 1024 + 1); }, "target", LIBR_FILE_ERROR},
      // Not a regular file: refused before anything blocks on it (no writer ever comes).
      {"a FIFO",
       [&] {
         std::string path = store_->File("certificate.fifo");
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       "target", LIBR_FILE_ERROR},
      {"an empty file", [&] { return WriteFile("empty.der", std::string()); }, "target", LIBR_FILE_ERROR},
      {"a missing file", [&] { return store_->File("missing.der"); }, "target", LIBR_FILE_ERROR},
      {"a directory", [&] { return store_->Directory(); }, "target", LIBR_FILE_ERROR},
      {"a container that does not exist", [&] { return WriteFile("good.der", good); }, "nobody",
       LIBR_CONTAINER_NOT_FOUND},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const std::size_t installedBefore = Certificates(testCase.container).size();
    const ExportOutcome outcome = Install(testCase.file(), testCase.container);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.code, testCase.code) << std::hex << outcome.code;
    EXPECT_EQ(Certificates(testCase.container).size(), installedBefore);
  }
  // None of the refusals stands in the way of the right certificate.
  EXPECT_EQ(Install(WriteFile("good.der", good), "target").result, 1);
}

TEST_F(CertificateExports, SwappedArgumentsFailAtReadingTheFile) {
  MakeContainer("target");
  const std::string path = WriteFile("target.der", CertificateFor("target"));
  const std::u16string widePath = Utf16(path);
  const std::u16string wideName = Utf16("target");
  const ExportOutcome outcome = Call([&] { return SetCertificateToContainer(wideName.c_str(), widePath.c_str()); });
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.code, LIBR_FILE_ERROR);
  EXPECT_TRUE(Certificates("target").empty());
}

TEST_F(CertificateExports, NullArgumentsAreRefused) {
  MakeContainer("target");
  const std::u16string name = Utf16("target");
  const std::u16string path = Utf16(WriteFile("target.der", CertificateFor("target")));
  const std::u16string out = Utf16(store_->File("out.pem"));
  const struct {
    const char* name;
    std::function<int32_t()> call;
    uint32_t code;
  } cases[] = {
      {"SetCertificateToContainer without a path", [&] { return SetCertificateToContainer(nullptr, name.c_str()); },
       LIBR_ARGUMENTS_BAD},
      {"SetCertificateToContainer without a name", [&] { return SetCertificateToContainer(path.c_str(), nullptr); },
       LIBR_ARGUMENTS_BAD},
      {"GetCertificate without a name", [&] { return GetCertificate(nullptr, out.c_str()); }, LIBR_ARGUMENTS_BAD},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const ExportOutcome outcome = Call(testCase.call);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.code, testCase.code) << std::hex << outcome.code;
  }
  EXPECT_TRUE(Certificates("target").empty());
  ASSERT_EQ(Call([&] { return SetCertificateToContainer(path.c_str(), name.c_str()); }).result, 1);
  const ExportOutcome noOutput = Call([&] { return GetCertificate(name.c_str(), nullptr); });
  EXPECT_EQ(noOutput.result, 0);
  EXPECT_EQ(noOutput.code, LIBR_FILE_ERROR);
}

TEST_F(CertificateExports, GetCertificateNeedsACertificateAndAWritablePath) {
  MakeContainer("empty");
  MakeContainer("full");
  ASSERT_EQ(Install(WriteFile("full.der", CertificateFor("full")), "full").result, 1);
  const struct {
    const char* name;
    std::string container;
    std::string path;
    uint32_t code;
  } cases[] = {
      {"a container without a certificate", "empty", store_->File("empty.pem"), LIBR_CONTAINER_NOT_FOUND},
      {"a container that does not exist", "nobody", store_->File("nobody.pem"), LIBR_CONTAINER_NOT_FOUND},
      {"a path in a missing directory", "full", store_->File("missing/full.pem"), LIBR_FILE_ERROR},
      {"a directory as the path", "full", store_->Directory(), LIBR_FILE_ERROR},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const ExportOutcome outcome = Fetch(testCase.container, testCase.path);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.code, testCase.code) << std::hex << outcome.code;
  }
  EXPECT_NE(access(store_->File("empty.pem").c_str(), F_OK), 0) << "a file was written for a failed call";
}

// Two certificates under one name, as another program could store them, block both exports.
TEST_F(CertificateExports, TwoCertificatesUnderOneNameAreInvalidTokenContent) {
  MakeContainer("twice");
  const Bytes der = CertificateFor("twice");
  AddCertificateObject("twice", der);
  AddCertificateObject("twice", der);

  const ExportOutcome installed = Install(WriteFile("twice.der", der), "twice");
  EXPECT_EQ(installed.result, 0);
  EXPECT_EQ(installed.code, LIBR_TOKEN_CONTENT_INVALID) << std::hex << installed.code;
  const ExportOutcome fetchedTwice = Fetch("twice", store_->File("twice.pem"));
  EXPECT_EQ(fetchedTwice.result, 0);
  EXPECT_EQ(fetchedTwice.code, LIBR_TOKEN_CONTENT_INVALID) << std::hex << fetchedTwice.code;
}

TEST_F(CertificateExports, GetCertificateReplacesAnExistingFile) {
  MakeContainer("full");
  const Bytes der = CertificateFor("full");
  ASSERT_EQ(Install(WriteFile("full.der", der), "full").result, 1);
  const std::string out = WriteFile("full.pem", std::string(5000, 'x'));
  ASSERT_EQ(Fetch("full", out).result, 1);
  EXPECT_EQ(ReadFile(out), CertificateForm(der));
}

TEST_F(CertificateExports, OnlySetCertificateToContainerClearsTheLastErrorCode) {
  MakeContainer("full");
  ASSERT_EQ(Install(WriteFile("full.der", CertificateFor("full")), "full").result, 1);
  ASSERT_EQ(Fetch("nobody", store_->File("nobody.pem")).code, LIBR_CONTAINER_NOT_FOUND);
  // GetCertificate leaves an earlier code in place when it succeeds...
  const ExportOutcome fetched = Fetch("full", store_->File("full.pem"));
  EXPECT_EQ(fetched.result, 1);
  EXPECT_EQ(fetched.code, LIBR_CONTAINER_NOT_FOUND);
  // ...SetCertificateToContainer starts from 0.
  MakeContainer("fresh");
  const ExportOutcome installed = Install(WriteFile("fresh.der", CertificateFor("fresh")), "fresh");
  EXPECT_EQ(installed.result, 1);
  EXPECT_EQ(installed.code, 0u);
}

TEST(CertificateExportsBeforeInit, FailAsNotInitialised) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  const std::u16string name = Utf16("target");
  const std::u16string path = Utf16(store.File("target.der"));
  std::ofstream(store.File("target.der")) << "x";
  const std::vector<std::function<int32_t()>> calls{
      [&] { return GetCertificate(name.c_str(), path.c_str()); },
      [&] { return SetCertificateToContainer(path.c_str(), name.c_str()); },
      [&] { return SetCertificateToContainer(nullptr, nullptr); },
  };
  for (const auto& call : calls) {
    const std::size_t entriesBefore = RegistryEntryCount();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_NOT_INITIALIZED);
    EXPECT_EQ(RegistryEntryCount(), entriesBefore);
  }
}

}  // namespace
}  // namespace zt::test

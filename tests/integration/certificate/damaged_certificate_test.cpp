// A certificate damaged on disk: bits flipped in its stored value, after the store's log
// was written back into the file, make GetCertificate fail instead of handing out a
// certificate that differs from the installed one by a few bytes. Put back, the same bits
// give the certificate again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/fresh_token_store.h"
#include "fixtures/process_race.h"
#include "forked_library.h"
#include "ztcore.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Everything committed goes into the token file itself, and the log is emptied.
void Checkpoint(const std::string& tokenFile) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(tokenFile.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// GetCertificate in a process of its own: 1 or 0, and the file it wrote ("" for none).
std::pair<int, Bytes> GetCertificateInChild(const FreshTokenStore& store, const std::string& out) {
  fs::remove(out);
  const std::u16string outPath(out.begin(), out.end());
  auto result = RaceProcesses(1, [&](int, const StartLine& start) {
    const bool ready = InitialiseInChild(store);
    start.Wait();
    return !ready ? 2 : GetCertificate(u"kept", outPath.c_str());
  });
  return {result[0], fs::exists(out) ? ReadAll(out) : Bytes()};
}

TEST(DamagedCertificate, FlippedBitsInTheStoredValueFailGetCertificateAndNeverGiveTheDamagedValue) {
  FreshTokenStore store;
  const std::u16string certificatePath = PrepareContainerAndCertificate(store, "kept");
  const Bytes certificate = ReadAll(std::string(certificatePath.begin(), certificatePath.end()));
  auto installed = RaceProcesses(1, [&](int, const StartLine& start) {
    const bool ready = InitialiseInChild(store);
    start.Wait();
    return ready && SetCertificateToContainer(certificatePath.c_str(), u"kept") == 1 ? 0 : 1;
  });
  ASSERT_EQ(installed[0], 0);
  const std::string out = store.File("out.cer");
  const auto [firstResult, original] = GetCertificateInChild(store, out);
  ASSERT_EQ(firstResult, 1);
  const std::string tokenFile = store.Directory() + "/store/token-0.sqlite";
  Checkpoint(tokenFile);
  const Bytes whole = ReadAll(tokenFile);
  // Every copy of the value in the file (a page may have left an older one behind).
  std::vector<std::size_t> starts;
  for (auto at = whole.begin();
       (at = std::search(at, whole.end(), certificate.begin(), certificate.end())) != whole.end(); ++at) {
    starts.push_back(static_cast<std::size_t>(at - whole.begin()));
  }
  ASSERT_FALSE(starts.empty()) << "the certificate's bytes are not in the token file";

  struct Flip {
    const char* where;
    std::size_t offset;
    uint8_t bits;
  };
  const Flip flips[] = {{"first byte", 0, 0x01},
                        {"in the subject", certificate.size() / 3, 0x10},
                        {"in the key", certificate.size() / 2, 0x80},
                        {"three bytes of the signature", certificate.size() - 3, 0x24}};
  for (const Flip& flip : flips) {
    SCOPED_TRACE(flip.where);
    Bytes damaged = whole;
    for (std::size_t start : starts) {
      const std::size_t count = flip.offset == certificate.size() - 3 ? 3 : 1;
      for (std::size_t i = 0; i < count; ++i) damaged[start + flip.offset + i] ^= flip.bits;
    }
    WriteAll(tokenFile, damaged);
    auto [result, written] = GetCertificateInChild(store, out);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(written.empty()) << "a file was written for a damaged certificate";
  }
  WriteAll(tokenFile, whole);
  auto [result, written] = GetCertificateInChild(store, out);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(written, original);
}

}  // namespace
}  // namespace zt::test

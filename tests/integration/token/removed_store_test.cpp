// A store deleted or replaced under a running process: the token notices that its file is
// no longer the one it has open, and every export that would use it fails with the
// module's removal code, making nothing and writing no request, instead of working on a
// file nobody will ever see again.
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/fresh_token_store.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

struct RemovalCase {
  const char* name;
  void (*remove)(const FreshTokenStore& store);
};

std::string StoreOf(const FreshTokenStore& store) { return store.Directory() + "/store"; }

const RemovalCase kRemovals[] = {
    {"store_folder_removed", [](const FreshTokenStore& store) { fs::remove_all(StoreOf(store)); }},
    {"token_file_deleted",
     [](const FreshTokenStore& store) {
       for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(StoreOf(store) + "/token-0.sqlite" + suffix);
     }},
    {"token_file_replaced_by_a_copy",
     [](const FreshTokenStore& store) {
       // The same bytes in another file: only the file's identity tells them apart.
       const std::string file = StoreOf(store) + "/token-0.sqlite";
       fs::copy_file(file, file + ".copy");
       fs::rename(file + ".copy", file);
     }},
};

class RemovedStore : public testing::TestWithParam<RemovalCase> {};

bool IsRemovalCode(unsigned long code) { return code == CKR_DEVICE_REMOVED || code == CKR_TOKEN_NOT_PRESENT; }

TEST_P(RemovedStore, ExportsFailWithTheRemovalCodeAndWriteNoRequest) {
  FreshTokenStore store;
  const std::string request = store.File("after.csr");
  const std::u16string requestPath(request.begin(), request.end());
  LogCapture quiet(store.Directory());
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"before"), 1);

  GetParam().remove(store);

  EXPECT_EQ(CreateContainer(u"after"), 0);
  EXPECT_TRUE(IsRemovalCode(GetErrorCode())) << std::hex << GetErrorCode();
  ZtCertRequest record{};
  record.kind = ZT_REQUEST_PERSON;
  record.containerName = u"requested";
  record.commonName = u"Иванов Иван";
  record.country = u"RU";
  EXPECT_EQ(CreateCertificateRequest(&record, requestPath.c_str()), 0);
  EXPECT_TRUE(IsRemovalCode(GetErrorCode())) << std::hex << GetErrorCode();
  EXPECT_FALSE(fs::exists(request));
  EXPECT_EQ(GetCertificate(u"before", requestPath.c_str()), 0);
  EXPECT_FALSE(fs::exists(request));
}

INSTANTIATE_TEST_SUITE_P(Removals, RemovedStore, testing::ValuesIn(kRemovals), CaseName());

}  // namespace
}  // namespace zt::test

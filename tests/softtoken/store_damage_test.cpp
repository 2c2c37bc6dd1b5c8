// A damaged, read-only or loosely protected store: a stored row that does not decode or
// does not match its checksum fails for its object alone; a token file that is not a
// database, or whose schema lost the checksum column its header promises,
// keeps its slot and answers CKR_DEVICE_ERROR while the other tokens work, and costs no
// connection however often the slots are listed; a store that cannot be written serves
// reading with the token marked write-protected; a store folder others may write to is
// refused with a message.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"
#include "fixtures/read_only_store.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;

std::string StoreOf(const FreshTokenStore& store) { return store.Directory() + "/store"; }
std::string FirstTokenFile(const FreshTokenStore& store) { return StoreOf(store) + "/token-0.sqlite"; }

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::vector<CK_SLOT_ID> Slots(CK_FUNCTION_LIST* module) {
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  EXPECT_EQ(module->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  return {slots, slots + count};
}

// A read-write session, as libztcore opens them, logged in as the user.
CK_RV LogInOn(CK_FUNCTION_LIST* module, CK_SLOT_ID slot, CK_SESSION_HANDLE* session) {
  CK_RV rv = module->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, session);
  if (rv != CKR_OK) return rv;
  std::string pin = kDefaultUserPin;
  return module->C_Login(*session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
}

void Damage(const std::string& how, const std::string& file) {
  for (const char* companion : {"-wal", "-shm"}) fs::remove(file + companion);
  if (how == "truncated") {
    ASSERT_EQ(truncate(file.c_str(), 100), 0);
  } else {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(8192, 'Z');
  }
}

TEST(SoftTokenDamagedStore, ADamagedTokenFileReportsADeviceErrorAndTheOthersKeepWorking) {
  for (const std::string how : {"truncated", "overwritten"}) {
    SCOPED_TRACE(how);
    FreshTokenStore store;
    store.AddToken("second");
    Damage(how, FirstTokenFile(store));
    Pkcs11Module module(SoftTokenPath());
    ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
    const std::vector<CK_SLOT_ID> slots = Slots(module.Functions());
    ASSERT_EQ(slots, (std::vector<CK_SLOT_ID>{0, 1, 2}));
    CK_TOKEN_INFO info{};
    EXPECT_EQ(module->C_GetTokenInfo(0, &info), CKR_DEVICE_ERROR);
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(module->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_DEVICE_ERROR);
    EXPECT_EQ(LogInOn(module.Functions(), 1, &session), CKR_OK);
    // Listing the slots again and again opens and closes the damaged file each time.
    const std::size_t descriptors = OpenDescriptors();
    for (int i = 0; i < 200; ++i) Slots(module.Functions());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    module->C_Finalize(nullptr);
  }
}

TEST(SoftTokenDamagedStore, AStoredObjectThatDoesNotDecodeFailsAloneWithADeviceError) {
  FreshTokenStore store;
  Pkcs11Module module(SoftTokenPath());
  ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(LogInOn(module.Functions(), 0, &session), CKR_OK);
  CK_OBJECT_CLASS dataClass = CKO_DATA;
  CK_BBOOL yes = CK_TRUE;
  std::vector<CK_OBJECT_HANDLE> objects;
  for (std::string label : {"damaged", "whole"}) {
    CK_ATTRIBUTE data[] = {
        {CKA_CLASS, &dataClass, sizeof dataClass}, {CKA_TOKEN, &yes, 1}, {CKA_LABEL, label.data(), label.size()}};
    CK_OBJECT_HANDLE object = 0;
    ASSERT_EQ(module->C_CreateObject(session, data, 3, &object), CKR_OK);
    objects.push_back(object);
  }
  // Another writer spoils the first row's attributes (the length field claims too much).
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FirstTokenFile(store).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE objects SET attributes = x'0300000000000000ff00000000000000abcd'"
                         " WHERE id = (SELECT min(id) FROM objects)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  CK_ATTRIBUTE label{CKA_LABEL, nullptr, 0};
  EXPECT_EQ(module->C_GetAttributeValue(session, objects[0], &label, 1), CKR_DEVICE_ERROR);
  label = {CKA_LABEL, nullptr, 0};
  EXPECT_EQ(module->C_GetAttributeValue(session, objects[1], &label, 1), CKR_OK);
  EXPECT_EQ(label.ulValueLen, 5u);
  // A search still lists both; only the damaged one cannot be read.
  CK_ATTRIBUTE byClass{CKA_CLASS, &dataClass, sizeof dataClass};
  ASSERT_EQ(module->C_FindObjectsInit(session, &byClass, 1), CKR_OK);
  CK_OBJECT_HANDLE found[4];
  CK_ULONG count = 0;
  EXPECT_EQ(module->C_FindObjects(session, found, 4, &count), CKR_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(module->C_FindObjectsFinal(session), CKR_OK);
  EXPECT_EQ(module->C_DestroyObject(session, objects[1]), CKR_OK);
  module->C_Finalize(nullptr);
}

// Two data objects, "damaged" and "whole", with values of their own, made by a process of
// its own and left in the token file.
struct TwoObjects {
  FreshTokenStore store;
  TwoObjects() {
    Pkcs11Module module(SoftTokenPath());
    EXPECT_EQ(module->C_Initialize(nullptr), CKR_OK);
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(LogInOn(module.Functions(), 0, &session), CKR_OK);
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    for (std::string label : {"damaged", "whole"}) {
      std::string value = "the value of the " + label + " object";
      CK_ATTRIBUTE data[] = {{CKA_CLASS, &dataClass, sizeof dataClass},
                             {CKA_TOKEN, &yes, 1},
                             {CKA_LABEL, label.data(), label.size()},
                             {CKA_VALUE, value.data(), value.size()}};
      CK_OBJECT_HANDLE object = 0;
      EXPECT_EQ(module->C_CreateObject(session, data, 4, &object), CKR_OK);
    }
    module->C_Finalize(nullptr);
  }
};

// Another writer runs the SQL on the token file, and leaves its log files as the token's
// own connections do.
void ExecuteOn(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The first row's attributes with one bit of its value flipped, as SQL.
std::string FlipABitOfTheFirstValue(const std::string& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT hex(attributes) FROM objects ORDER BY id LIMIT 1", -1, &read, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_step(read), SQLITE_ROW);
  std::string hex = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
  sqlite3_finalize(read);
  sqlite3_close(db);
  // "the value of the damaged object" in hex: flip the low bit of its "v".
  const std::size_t at = hex.find("7468652076616C7565");
  EXPECT_NE(at, std::string::npos);
  hex[at + 9] = hex[at + 9] == '6' ? '7' : '6';
  return "UPDATE objects SET attributes = x'" + hex + "' WHERE id = (SELECT min(id) FROM objects)";
}

// What the damaged and the whole object answer for their value; and how many a search by
// label finds of each.
struct Answers {
  CK_RV damaged = CKR_OK;
  CK_RV whole = CKR_OK;
  CK_ULONG damagedFound = 0;
};

Answers ReadBoth(const FreshTokenStore&) {
  Pkcs11Module module(SoftTokenPath());
  EXPECT_EQ(module->C_Initialize(nullptr), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(LogInOn(module.Functions(), 0, &session), CKR_OK);
  CK_OBJECT_HANDLE found[4];
  CK_ULONG count = 0;
  EXPECT_EQ(module->C_FindObjectsInit(session, nullptr, 0), CKR_OK);
  EXPECT_EQ(module->C_FindObjects(session, found, 4, &count), CKR_OK);
  EXPECT_EQ(module->C_FindObjectsFinal(session), CKR_OK);
  Answers answers;
  if (count != 2) {
    ADD_FAILURE() << count << " objects listed";
    module->C_Finalize(nullptr);
    return answers;
  }
  uint8_t value[64];
  CK_ATTRIBUTE read{CKA_VALUE, value, sizeof value};
  answers.damaged = module->C_GetAttributeValue(session, found[0], &read, 1);
  read = {CKA_VALUE, value, sizeof value};
  answers.whole = module->C_GetAttributeValue(session, found[1], &read, 1);
  std::string label = "damaged";
  CK_ATTRIBUTE byLabel{CKA_LABEL, label.data(), label.size()};
  EXPECT_EQ(module->C_FindObjectsInit(session, &byLabel, 1), CKR_OK);
  EXPECT_EQ(module->C_FindObjects(session, found, 4, &answers.damagedFound), CKR_OK);
  EXPECT_EQ(module->C_FindObjectsFinal(session), CKR_OK);
  module->C_Finalize(nullptr);
  return answers;
}

TEST(SoftTokenDamagedStore, ARecordThatDoesNotMatchItsChecksumFailsAloneWithADeviceError) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& file)> damage;  // the SQL that damages the first row
  };
  const Case cases[] = {
      {"a bit of the value flipped", FlipABitOfTheFirstValue},
      {"the class column changed", [](auto&) { return std::string("UPDATE objects SET class = 3 WHERE id = 1"); }},
      {"the CKA_ID column changed", [](auto&) { return std::string("UPDATE objects SET ckaid = x'01' WHERE id = 1"); }},
      {"the private column changed", [](auto&) { return std::string("UPDATE objects SET private = 1 - private WHERE id = 1"); }},
      {"the checksum changed",
       [](auto&) { return std::string("UPDATE objects SET checksum = zeroblob(32) WHERE id = 1"); }},
      {"the checksum gone", [](auto&) { return std::string("UPDATE objects SET checksum = NULL WHERE id = 1"); }},
      {"the record of the other row put in", [](auto&) {
         return std::string("UPDATE objects SET attributes = (SELECT attributes FROM objects WHERE id = 2),"
                            " checksum = (SELECT checksum FROM objects WHERE id = 2) WHERE id = 1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoObjects objects;
    const Answers before = ReadBoth(objects.store);
    EXPECT_EQ(before.damaged, CKR_OK);
    EXPECT_EQ(before.damagedFound, 1u);
    const std::string file = FirstTokenFile(objects.store);
    ExecuteOn(file, c.damage(file));
    const Answers after = ReadBoth(objects.store);
    EXPECT_EQ(after.damaged, CKR_DEVICE_ERROR);
    EXPECT_EQ(after.whole, CKR_OK);
    EXPECT_EQ(after.damagedFound, 0u) << "a damaged record matched a search";
  }
}

TEST(SoftTokenDamagedStore, AStoreWithoutChecksumsOpensAndGetsThemOnce) {
  TwoObjects objects;
  const std::string file = FirstTokenFile(objects.store);
  // A store as it was before rows had checksums (its header's user version was 0).
  ExecuteOn(file, "ALTER TABLE objects DROP COLUMN checksum; PRAGMA user_version = 0;");
  const int readOnly = InReadOnlyStore(objects.store, [&] {
    const Answers answers = ReadBoth(objects.store);
    return answers.damaged == CKR_OK && answers.whole == CKR_OK && answers.damagedFound == 1 ? 0 : 1;
  });
  EXPECT_EQ(readOnly, 0) << "a store that can only be read is read as it is";
  const Answers upgraded = ReadBoth(objects.store);
  EXPECT_EQ(upgraded.damaged, CKR_OK);
  EXPECT_EQ(upgraded.whole, CKR_OK);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM objects WHERE length(checksum) = 32", -1, &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 2);
  sqlite3_finalize(count);
  sqlite3_close(db);
  // From now on the rows are checked.
  ExecuteOn(file, FlipABitOfTheFirstValue(file));
  EXPECT_EQ(ReadBoth(objects.store).damaged, CKR_DEVICE_ERROR);
}

// What the module answers for the first token's information and a session on it.
int DeviceErrorOnTheFirstToken() {
  Pkcs11Module module(SoftTokenPath());
  if (module->C_Initialize(nullptr) != CKR_OK) return 1;
  CK_TOKEN_INFO info{};
  if (module->C_GetTokenInfo(0, &info) != CKR_DEVICE_ERROR) return 2;
  CK_SESSION_HANDLE session = 0;
  if (module->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_DEVICE_ERROR) {
    return 3;
  }
  module->C_Finalize(nullptr);
  return 0;
}

TEST(SoftTokenDamagedStore, ASchemaThatHidesTheChecksumColumnIsADamagedTokenNotAnEarlierStore) {
  TwoObjects objects;
  const std::string file = FirstTokenFile(objects.store);
  // A bit flipped in the schema's text renames the column; another one flips a value.
  ExecuteOn(file, FlipABitOfTheFirstValue(file) + "; ALTER TABLE objects RENAME COLUMN checksum TO chedksum;");
  EXPECT_EQ(InReadOnlyStore(objects.store, DeviceErrorOnTheFirstToken), 0) << "in a store that can only be read";
  EXPECT_EQ(DeviceErrorOnTheFirstToken(), 0);
  // The damaged rows were not given checksums as an earlier store's would be.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* column = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_table_info('objects') WHERE name = 'checksum'", -1,
                               &column, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(column), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(column, 0), 0);
  sqlite3_finalize(column);
  sqlite3_close(db);
}

TEST(SoftTokenDamagedStore, AStoreThatCannotBeWrittenServesReadingAsAWriteProtectedToken) {
  FreshTokenStore store;
  const int failedStep = InReadOnlyStore(store, [] {
    Pkcs11Module module(SoftTokenPath());
    if (module->C_Initialize(nullptr) != CKR_OK) return 1;
    if (Slots(module.Functions()).size() != 2) return 2;
    CK_TOKEN_INFO info{};
    if (module->C_GetTokenInfo(0, &info) != CKR_OK || (info.flags & CKF_WRITE_PROTECTED) == 0) return 3;
    CK_SESSION_HANDLE session = 0;
    if (LogInOn(module.Functions(), 0, &session) != CKR_OK) return 4;
    if (module->C_FindObjectsInit(session, nullptr, 0) != CKR_OK) return 5;
    module->C_FindObjectsFinal(session);
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    CK_ATTRIBUTE data[] = {{CKA_CLASS, &dataClass, sizeof dataClass}, {CKA_TOKEN, &yes, 1}};
    CK_OBJECT_HANDLE object = 0;
    if (module->C_CreateObject(session, data, 2, &object) != CKR_TOKEN_WRITE_PROTECTED) return 6;
    module->C_Finalize(nullptr);
    return 0;
  });
  EXPECT_EQ(failedStep, 0);
}

TEST(SoftTokenDamagedStore, AStoreFolderOthersMayWriteToIsRefusedWithAMessage) {
  FreshTokenStore store;
  for (mode_t loose : {0770, 0707, 0777, 0720}) {
    ASSERT_EQ(chmod(StoreOf(store).c_str(), loose), 0);
    Pkcs11Module module(SoftTokenPath());
    testing::internal::CaptureStderr();
    EXPECT_EQ(module->C_Initialize(nullptr), CKR_DEVICE_ERROR) << std::oct << loose;
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("writable by its group or by others"), std::string::npos) << message;
    EXPECT_NE(message.find("chmod go-w " + StoreOf(store)), std::string::npos) << message;
  }
  for (mode_t tight : {0700, 0750, 0755}) {
    ASSERT_EQ(chmod(StoreOf(store).c_str(), tight), 0);
    Pkcs11Module module(SoftTokenPath());
    EXPECT_EQ(module->C_Initialize(nullptr), CKR_OK) << std::oct << tight;
    module->C_Finalize(nullptr);
  }
}

}  // namespace
}  // namespace zt::test

// The form of the PIN records a token writes, read from the store file as a thief of the
// file would read them: Argon2id over at least 64 MiB, for the user's and the SO's
// records alike, whether written at the token's initialisation, by C_InitPIN or by
// C_SetPIN, so that each offline guess against a copy of the store costs that memory.
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"
#include "store/token_database.h"

namespace zt::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kArgon2idForm = 2;
constexpr uint32_t kLeastMemoryKiB = 64 * 1024;

// An Argon2id record begins with its form, then passes, memory in KiB and lanes, each four
// bytes little-endian.
struct RecordHeader {
  uint8_t form = 0;
  uint32_t passes = 0;
  uint32_t memoryKiB = 0;
};

RecordHeader HeaderOf(const FreshTokenStore& store, const char* setting) {
  ztsoft::store::TokenDatabase db(store.Directory() + "/store/token-0.sqlite");
  const Bytes record = db.Setting(setting).value_or(Bytes());
  auto field = [&](std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= uint32_t{record[at + i]} << (8 * i);
    return value;
  };
  if (record.size() < 13) return {};
  return {record[0], field(1), field(5)};
}

// The PIN as the PKCS#11 functions take it: without const, though they only read it.
CK_UTF8CHAR* PinChars(const std::string& pin) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data())); }

CK_RV LogIn(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session, CK_USER_TYPE user, const std::string& pin) {
  return module->C_Login(session, user, PinChars(pin), pin.size());
}

CK_RV SetPin(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session, const std::string& oldPin,
             const std::string& newPin) {
  return module->C_SetPIN(session, PinChars(oldPin), oldPin.size(), PinChars(newPin), newPin.size());
}

CK_RV InitPin(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session, const std::string& pin) {
  return module->C_InitPIN(session, PinChars(pin), pin.size());
}

struct WritingCase {
  const char* name;
  const char* setting;  // the record it writes
  std::function<void(CK_FUNCTION_LIST*, CK_SESSION_HANDLE)> write;
};

const WritingCase kWritings[] = {
    {"user_record_of_a_new_token", "user_pin", [](CK_FUNCTION_LIST*, CK_SESSION_HANDLE) {}},
    {"so_record_of_a_new_token", "so_pin", [](CK_FUNCTION_LIST*, CK_SESSION_HANDLE) {}},
    {"user_record_of_C_InitPIN", "user_pin",
     [](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
       ASSERT_EQ(LogIn(module, session, CKU_SO, kDefaultSoPin), CKR_OK);
       EXPECT_EQ(InitPin(module, session, "24681357"), CKR_OK);
     }},
    {"user_record_of_C_SetPIN", "user_pin",
     [](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
       ASSERT_EQ(LogIn(module, session, CKU_USER, kDefaultUserPin), CKR_OK);
       EXPECT_EQ(SetPin(module, session, kDefaultUserPin, "24681357"), CKR_OK);
     }},
    {"so_record_of_C_SetPIN", "so_pin",
     [](CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) {
       ASSERT_EQ(LogIn(module, session, CKU_SO, kDefaultSoPin), CKR_OK);
       EXPECT_EQ(SetPin(module, session, kDefaultSoPin, "13572468"), CKR_OK);
     }},
};

void PrintTo(const WritingCase& writing, std::ostream* out) { *out << writing.name; }

class PinRecordForm : public testing::TestWithParam<WritingCase> {};

TEST_P(PinRecordForm, IsArgon2idOverAtLeast64MiB) {
  FreshTokenStore store;
  {
    Pkcs11Module module(SoftTokenPath());
    ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(module->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), CKR_OK);
    GetParam().write(module.Functions(), session);
    module->C_Finalize(nullptr);
  }
  const RecordHeader header = HeaderOf(store, GetParam().setting);
  EXPECT_EQ(header.form, kArgon2idForm);
  EXPECT_GE(header.passes, 1u);
  EXPECT_GE(header.memoryKiB, kLeastMemoryKiB);
}

INSTANTIATE_TEST_SUITE_P(Writings, PinRecordForm, testing::ValuesIn(kWritings), CaseName());

}  // namespace
}  // namespace zt::test

// PIN records of earlier stores (PBKDF2): they still open, a wrong PIN leaves them as they
// are, and the first successful login rewrites each in the current form (Argon2id) around
// the same token key, so keys made before stay usable.
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <string>
#include <vector>

#include "core/pin_vault.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"
#include "store/token_database.h"

namespace zt::test {
namespace {

using Bytes = std::vector<uint8_t>;
using ztsoft::core::PinRole;

// One role per row. The test unwraps records with `role` and logs in with `user`, so both must
// name the same role, and `pin` must be the PIN a fresh store gives that role.
struct RoleCase {
  const char* name;
  const char* setting;
  PinRole role;
  CK_USER_TYPE user;
  const char* pin;
};

std::string TokenFile(const FreshTokenStore& store) { return store.Directory() + "/store/token-0.sqlite"; }

// Opens the database anew on each call, so a comparison sees what the file holds at that moment. A
// missing setting reads as an empty record.
Bytes RecordOf(const FreshTokenStore& store, const char* setting) {
  ztsoft::store::TokenDatabase db(TokenFile(store));
  return db.Setting(setting).value_or(Bytes());
}

// A failed unwrapping becomes an empty result. The test therefore checks the first key's size
// before comparing, or two failures would pass as equal keys.
Bytes TokenKeyFrom(const Bytes& record, const std::string& pin, PinRole role) {
  auto key = ztsoft::core::UnwrapTokenKey(record, Bytes(pin.begin(), pin.end()), role);
  return key ? Bytes(key->data(), key->data() + key->size()) : Bytes();
}

// Puts in the record of the earlier form around the token key of the current record.
Bytes PutEarlierRecord(const FreshTokenStore& store, const RoleCase& c) {
  const Bytes current = RecordOf(store, c.setting);
  auto tokenKey = ztsoft::core::UnwrapTokenKey(current, Bytes(c.pin, c.pin + std::string(c.pin).size()), c.role);
  EXPECT_TRUE(tokenKey.has_value());
  // EXPECT_TRUE only records the failure, and ASSERT cannot be used in a function that returns a
  // value, so this return keeps the empty optional from being dereferenced below.
  if (!tokenKey) return {};
  const std::string pin = c.pin;
  Bytes earlier = ztsoft::core::WrapTokenKeyInEarlierForm(*tokenKey, Bytes(pin.begin(), pin.end()), c.role);
  ztsoft::store::TokenDatabase db(TokenFile(store));
  db.PutSetting(c.setting, earlier);
  return earlier;
}

CK_RV LogInOnce(CK_USER_TYPE user, const std::string& pin) {
  Pkcs11Module module(SoftTokenPath());
  EXPECT_EQ(module->C_Initialize(nullptr), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(module->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), CKR_OK);
  std::string text = pin;
  // The code is kept before C_Finalize, so the caller gets the answer to the login itself.
  const CK_RV rv = module->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR*>(text.data()), text.size());
  module->C_Finalize(nullptr);
  return rv;
}

const RoleCase kRoles[] = {{"user", "user_pin", PinRole::User, CKU_USER, kDefaultUserPin},
                           {"so", "so_pin", PinRole::SecurityOfficer, CKU_SO, kDefaultSoPin}};

TEST(PinRecordUpgrade, AnEarlierRecordOpensAndIsRewrittenInTheCurrentFormAtTheNextLogin) {
  for (const RoleCase& c : kRoles) {
    SCOPED_TRACE(c.name);
    FreshTokenStore store;
    const Bytes current = RecordOf(store, c.setting);
    ASSERT_FALSE(ztsoft::core::IsEarlierPinRecord(current)) << "new records are of the current form";
    const Bytes tokenKey = TokenKeyFrom(current, c.pin, c.role);
    ASSERT_EQ(tokenKey.size(), ztsoft::core::kTokenKeySize);
    const Bytes earlier = PutEarlierRecord(store, c);
    ASSERT_TRUE(ztsoft::core::IsEarlierPinRecord(earlier));

    // The wrong PIN has to be tried while the earlier record is still in place; after a successful
    // login the record would already be in the current form.
    EXPECT_EQ(LogInOnce(c.user, "00000000"), CKR_PIN_INCORRECT);
    EXPECT_EQ(RecordOf(store, c.setting), earlier) << "a wrong PIN rewrote the record";

    EXPECT_EQ(LogInOnce(c.user, c.pin), CKR_OK);
    const Bytes rewritten = RecordOf(store, c.setting);
    EXPECT_FALSE(ztsoft::core::IsEarlierPinRecord(rewritten));
    // The records differ in form, so the keys unwrapped from them are compared, not their bytes.
    EXPECT_EQ(TokenKeyFrom(rewritten, c.pin, c.role), tokenKey) << "the token key changed";
    EXPECT_EQ(LogInOnce(c.user, c.pin), CKR_OK);
    EXPECT_EQ(RecordOf(store, c.setting), rewritten) << "a current record is left as it is";
  }
}

}  // namespace
}  // namespace zt::test

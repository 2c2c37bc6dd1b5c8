// The software token under test: a fresh store with one initialised token, the module
// loaded and initialised, and one read-write session on the token. Helpers build
// templates that own their values and run the common calls.
#pragma once

#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"

namespace zt::test {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);

// CKA_GOSTR3410_PARAMS of the CryptoPro A parameter set.
extern const Bytes kCryptoProA;

// A template whose values live as long as it does, each value of its exact type.
class Template {
 public:
  Template() = default;
  Template(const Template& other) { *this = other; }
  Template& operator=(const Template& other);
  Template& Bool(CK_ATTRIBUTE_TYPE type, bool value);
  Template& Ulong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
  Template& Data(CK_ATTRIBUTE_TYPE type, const Bytes& value);
  Template& Text(CK_ATTRIBUTE_TYPE type, const std::string& value) { return Data(type, ToBytes(value)); }
  CK_ATTRIBUTE* data() { return attributes_.data(); }
  CK_ULONG size() const { return attributes_.size(); }

 private:
  std::deque<Bytes> values_;
  std::vector<CK_ATTRIBUTE> attributes_;
};

// The public and private templates libztcore sends for a container, label optional.
Template LibztcorePublicTemplate(const std::string& id, const std::string& label);
Template LibztcorePrivateTemplate(const std::string& id, const std::string& label);

class SoftTokenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Public for the tables of cases that drive the fixture.
 public:
  CK_FUNCTION_LIST* Fn() const { return module_->Functions(); }
  CK_RV Login(CK_USER_TYPE user = CKU_USER, const std::string& pin = kDefaultUserPin);
  CK_RV LoginOn(CK_SESSION_HANDLE session, CK_USER_TYPE user, const std::string& pin);
  CK_SESSION_HANDLE OpenSession(CK_FLAGS flags = CKF_SERIAL_SESSION | CKF_RW_SESSION);

  CK_OBJECT_HANDLE Create(Template& object, CK_RV expected = CKR_OK);
  CK_OBJECT_HANDLE CreateData(const std::string& label, bool onToken = true, bool isPrivate = false);
  // C_GenerateKeyPair on the session; the new handles go to *pub and *priv.
  CK_RV GenerateKeyPair(Template& publicKey, Template& privateKey, CK_OBJECT_HANDLE* pub, CK_OBJECT_HANDLE* priv,
                        CK_MECHANISM mechanism = {CKM_GOSTR3410_KEY_PAIR_GEN, nullptr, 0});
  // A key pair from libztcore's templates; returns {public, private}.
  std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> GenerateContainer(const std::string& id, const std::string& label = "");
  std::vector<CK_OBJECT_HANDLE> Find(Template criteria);
  std::vector<CK_OBJECT_HANDLE> Find() { return Find(Template()); }
  // The value by the two-call convention; the CK_RV of the failing call otherwise.
  CK_RV Read(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, Bytes* value);
  Bytes ReadOk(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
  CK_ULONG ReadUlong(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
  bool ReadBool(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
  CK_RV Sign(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, const Bytes& data, Bytes* signature);
  CK_RV Verify(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, const Bytes& data, const Bytes& signature);
  CK_TOKEN_INFO TokenInfo();

  std::unique_ptr<FreshTokenStore> store_;
  std::unique_ptr<Pkcs11Module> module_;
  CK_SLOT_ID slot_ = 0;
  CK_SESSION_HANDLE session_ = 0;
};

// Runs a shell command; its exit status and its standard output and error together.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);
// The environment prefix for running an outside program that loads our (maybe sanitized) module.
std::string ModuleLoaderEnvironment();

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// A DER SubjectPublicKeyInfo of a GOST R 34.10-2001 key: its 64-byte value and CKA_GOSTR3410_PARAMS.
Bytes GostPublicKeyInfo(const Bytes& publicValue, const Bytes& paramSetDer);
std::string PemOf(const Bytes& der, const std::string& label);

}  // namespace zt::test

// The software-token test fixture and its helpers.
#include "softtoken_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "fixtures/outside_program_settings.h"
#include "token/key_settings.h"

namespace zt::test {

Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

const Bytes kCryptoProA = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01};

Template& Template::operator=(const Template& other) {
  if (this == &other) return *this;
  values_.clear();
  attributes_.clear();
  for (std::size_t i = 0; i < other.attributes_.size(); ++i) Data(other.attributes_[i].type, other.values_[i]);
  return *this;
}

Template& Template::Data(CK_ATTRIBUTE_TYPE type, const Bytes& value) {
  values_.push_back(value);
  Bytes& stored = values_.back();
  attributes_.push_back(CK_ATTRIBUTE{type, stored.empty() ? nullptr : stored.data(), stored.size()});
  return *this;
}

Template& Template::Bool(CK_ATTRIBUTE_TYPE type, bool value) {
  return Data(type, Bytes{static_cast<uint8_t>(value ? CK_TRUE : CK_FALSE)});
}

Template& Template::Ulong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return Data(type, bytes);
}

namespace {

// libztcore's generation template of either key, from the library's own definition, with
// the settings of a caller that sets nothing (GOST R 34.10-2001, CryptoPro A).
Template LibztcoreKeyTemplate(const std::string& id, const std::string& label, CK_ATTRIBUTE_TYPE usage) {
  AttributeTemplate library;
  FillKeyTemplate(library, KeySettings{KeyAlgorithm::kGost2001, kCryptoProA}, id.c_str(), usage,
                  label.empty() ? nullptr : label.c_str());
  Template t;
  for (const CK_ATTRIBUTE& attribute : std::span(library.Attributes(), library.Count())) {
    const auto* value = static_cast<const uint8_t*>(attribute.pValue);
    t.Data(attribute.type, Bytes(value, value + attribute.ulValueLen));
  }
  return t;
}

}  // namespace

Template LibztcorePublicTemplate(const std::string& id, const std::string& label) {
  return LibztcoreKeyTemplate(id, label, CKA_ENCRYPT);
}

Template LibztcorePrivateTemplate(const std::string& id, const std::string& label) {
  return LibztcoreKeyTemplate(id, label, CKA_DECRYPT);
}

void SoftTokenTest::SetUp() {
  store_ = std::make_unique<FreshTokenStore>();
  module_ = std::make_unique<Pkcs11Module>(SoftTokenPath());
  ASSERT_TRUE(module_->Loaded());
  ASSERT_EQ(Fn()->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[4];
  CK_ULONG count = 4;
  ASSERT_EQ(Fn()->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  ASSERT_EQ(count, 2u);  // the token, then the free slot
  slot_ = slots[0];
  session_ = OpenSession();
}

void SoftTokenTest::TearDown() {
  if (module_ && module_->Loaded()) Fn()->C_Finalize(nullptr);
  module_.reset();
  store_.reset();
}

CK_RV SoftTokenTest::LoginOn(CK_SESSION_HANDLE session, CK_USER_TYPE user, const std::string& pin) {
  std::string copy = pin;
  return Fn()->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR*>(copy.data()), copy.size());
}

CK_RV SoftTokenTest::Login(CK_USER_TYPE user, const std::string& pin) { return LoginOn(session_, user, pin); }

CK_SESSION_HANDLE SoftTokenTest::OpenSession(CK_FLAGS flags) {
  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(Fn()->C_OpenSession(slot_, flags, nullptr, nullptr, &session), CKR_OK);
  return session;
}

CK_OBJECT_HANDLE SoftTokenTest::Create(Template& object, CK_RV expected) {
  CK_OBJECT_HANDLE handle = 0;
  EXPECT_EQ(Fn()->C_CreateObject(session_, object.data(), object.size(), &handle), expected);
  return handle;
}

CK_OBJECT_HANDLE SoftTokenTest::CreateData(const std::string& label, bool onToken, bool isPrivate) {
  Template t;
  t.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, onToken).Bool(CKA_PRIVATE, isPrivate).Text(CKA_LABEL, label);
  t.Text(CKA_VALUE, "value of " + label);
  return Create(t);
}

CK_RV SoftTokenTest::GenerateKeyPair(Template& publicKey, Template& privateKey, CK_OBJECT_HANDLE* pub,
                                     CK_OBJECT_HANDLE* priv, CK_MECHANISM mechanism) {
  return Fn()->C_GenerateKeyPair(session_, &mechanism, publicKey.data(), publicKey.size(), privateKey.data(),
                                 privateKey.size(), pub, priv);
}

std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> SoftTokenTest::GenerateContainer(const std::string& id,
                                                                               const std::string& label) {
  Template publicKey = LibztcorePublicTemplate(id, label);
  Template privateKey = LibztcorePrivateTemplate(id, label);
  CK_OBJECT_HANDLE pub = 0;
  CK_OBJECT_HANDLE priv = 0;
  EXPECT_EQ(GenerateKeyPair(publicKey, privateKey, &pub, &priv), CKR_OK);
  return {pub, priv};
}

std::vector<CK_OBJECT_HANDLE> SoftTokenTest::Find(Template criteria) {
  std::vector<CK_OBJECT_HANDLE> found;
  EXPECT_EQ(Fn()->C_FindObjectsInit(session_, criteria.data(), criteria.size()), CKR_OK);
  CK_OBJECT_HANDLE handle = 0;
  CK_ULONG count = 0;
  while (Fn()->C_FindObjects(session_, &handle, 1, &count) == CKR_OK && count == 1) found.push_back(handle);
  EXPECT_EQ(Fn()->C_FindObjectsFinal(session_), CKR_OK);
  return found;
}

CK_RV SoftTokenTest::Read(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, Bytes* value) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  CK_RV rv = Fn()->C_GetAttributeValue(session_, object, &attribute, 1);
  if (rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_TYPE_INVALID) {
    EXPECT_EQ(attribute.ulValueLen, CK_UNAVAILABLE_INFORMATION);
  }
  if (rv != CKR_OK) return rv;
  value->assign(attribute.ulValueLen, 0);
  attribute.pValue = value->data();
  return Fn()->C_GetAttributeValue(session_, object, &attribute, 1);
}

Bytes SoftTokenTest::ReadOk(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  Bytes value;
  EXPECT_EQ(Read(object, type, &value), CKR_OK) << "attribute 0x" << std::hex << type;
  return value;
}

CK_ULONG SoftTokenTest::ReadUlong(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  Bytes value = ReadOk(object, type);
  CK_ULONG number = 0;
  EXPECT_EQ(value.size(), sizeof number);
  if (value.size() == sizeof number) std::memcpy(&number, value.data(), sizeof number);
  return number;
}

bool SoftTokenTest::ReadBool(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  Bytes value = ReadOk(object, type);
  EXPECT_EQ(value.size(), 1u) << "attribute 0x" << std::hex << type;
  return value.size() == 1 && value[0] == CK_TRUE;
}

CK_RV SoftTokenTest::Sign(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, const Bytes& data, Bytes* signature) {
  CK_MECHANISM mechanism{type, nullptr, 0};
  CK_RV rv = Fn()->C_SignInit(session_, &mechanism, key);
  if (rv != CKR_OK) return rv;
  Bytes input = data;
  CK_ULONG length = 0;
  rv = Fn()->C_Sign(session_, input.data(), input.size(), nullptr, &length);
  if (rv != CKR_OK) return rv;
  signature->assign(length, 0);
  rv = Fn()->C_Sign(session_, input.data(), input.size(), signature->data(), &length);
  signature->resize(length);
  return rv;
}

CK_RV SoftTokenTest::Verify(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, const Bytes& data, const Bytes& signature) {
  CK_MECHANISM mechanism{type, nullptr, 0};
  CK_RV rv = Fn()->C_VerifyInit(session_, &mechanism, key);
  if (rv != CKR_OK) return rv;
  Bytes input = data;
  Bytes sig = signature;
  return Fn()->C_Verify(session_, input.data(), input.size(), sig.data(), sig.size());
}

CK_TOKEN_INFO SoftTokenTest::TokenInfo() {
  CK_TOKEN_INFO info{};
  EXPECT_EQ(Fn()->C_GetTokenInfo(slot_, &info), CKR_OK);
  return info;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");  // NOLINT(cert-env33-c): runs the tools under test
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ModuleLoaderEnvironment() { return OutsideProgramPrefix(); }

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  if (content.size() < 128) {
    out.push_back(static_cast<uint8_t>(content.size()));
  } else {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(content.size()));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

Bytes GostPublicKeyInfo(const Bytes& publicValue, const Bytes& paramSetDer) {
  const Bytes gost2001 = {0x06, 0x06, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x13};
  const Bytes gost94Digest = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01};
  Bytes algorithm = Tlv(0x30, Concat({gost2001, Tlv(0x30, Concat({paramSetDer, gost94Digest}))}));
  Bytes key = Tlv(0x03, Concat({Bytes{0x00}, Tlv(0x04, publicValue)}));
  return Tlv(0x30, Concat({algorithm, key}));
}

std::string PemOf(const Bytes& der, const std::string& label) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (std::size_t i = 0; i < der.size(); i += 3) {
    uint32_t n = uint32_t{der[i]} << 16;
    if (i + 1 < der.size()) n |= uint32_t{der[i + 1]} << 8;
    if (i + 2 < der.size()) n |= der[i + 2];
    base64 += kAlphabet[(n >> 18) & 63];
    base64 += kAlphabet[(n >> 12) & 63];
    base64 += i + 1 < der.size() ? kAlphabet[(n >> 6) & 63] : '=';
    base64 += i + 2 < der.size() ? kAlphabet[n & 63] : '=';
  }
  std::string pem = "-----BEGIN " + label + "-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
  return pem + "-----END " + label + "-----\n";
}

}  // namespace zt::test

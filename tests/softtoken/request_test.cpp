// The vendor functions: createCSR makes PKCS#10 requests that OpenSSL verifies and decodes
// as given, signed with the algorithm of the key (2001, 2012-256, 2012-512); every bad
// argument is a clear CK_RV; freeBuffer releases only its own buffers.
#include "softtoken_fixture.h"
#include "ztpkcs11_vendor.h"

namespace zt::test {
namespace {

class SoftTokenRequest : public SoftTokenTest {
 public:
  void SetUp() override {
    SoftTokenTest::SetUp();
    createCsr_ = reinterpret_cast<ZtCreateCsrFunction>(module_->Symbol("createCSR"));
    freeBuffer_ = reinterpret_cast<ZtFreeBufferFunction>(module_->Symbol("freeBuffer"));
    ASSERT_NE(createCsr_, nullptr);
    ASSERT_NE(freeBuffer_, nullptr);
  }

  // Texts as the pointer arrays createCSR takes; the strings live in the given vector.
  static std::vector<CK_CHAR_PTR> Pointers(std::vector<std::string>& texts) {
    std::vector<CK_CHAR_PTR> pointers;
    pointers.reserve(texts.size());
    for (std::string& text : texts) pointers.push_back(reinterpret_cast<CK_CHAR_PTR>(text.data()));
    return pointers;
  }

  CK_RV Request(CK_OBJECT_HANDLE publicKey, std::vector<std::string> subject, std::vector<std::string> extensions,
                Bytes* der, CK_ULONG reserved = 0) {
    auto subjectPointers = Pointers(subject);
    auto extensionPointers = Pointers(extensions);
    CK_BYTE_PTR buffer = nullptr;
    CK_ULONG length = 0;
    CK_RV rv = createCsr_(session_, publicKey, subjectPointers.data(), subjectPointers.size(), &buffer, &length,
                          reserved, 0, 0, extensionPointers.data(), extensionPointers.size());
    if (rv == CKR_OK) {
      der->assign(buffer, buffer + length);
      EXPECT_EQ(freeBuffer_(buffer), CKR_OK);
    } else {
      EXPECT_EQ(buffer, nullptr);
    }
    return rv;
  }

  ZtCreateCsrFunction createCsr_ = nullptr;
  ZtFreeBufferFunction freeBuffer_ = nullptr;
};

const std::vector<std::string> kSubject = {"1.2.643.3.131.1.1",
                                           "NUMERICSTRING:500100732259",
                                           "2.5.4.4",
                                           "Иванов",
                                           "2.5.4.3",
                                           "Иванов Иван",
                                           "2.5.4.6",
                                           "RU",
                                           "1.2.840.113549.1.9.1",
                                           "ivanov@example.ru"};
const std::vector<std::string> kExtensions = {"certificatePolicies",
                                              "1.2.643.100.113.1",
                                              "extendedKeyUsage",
                                              "1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4,1.2.643.5.1.28.2",
                                              "keyUsage",
                                              "digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment",
                                              "subjectAltName",
                                              "email:ivanov@example.ru"};

TEST_F(SoftTokenRequest, RequestsVerifyWithOpenSslAndCarryTheirSubjectAndExtensions) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("request container");
  Bytes der;
  ASSERT_EQ(Request(pub, kSubject, kExtensions, &der), CKR_OK);
  ASSERT_FALSE(der.empty());
  WriteFile(store_->File("request.der"), der);
  CommandResult result = RunCommand("openssl req -engine gost -inform DER -in " + store_->File("request.der") +
                                    " -verify -noout -text -nameopt utf8,sep_comma_plus");
  ASSERT_EQ(result.status, 0) << result.output;
  for (const char* expected :
       {"verify OK", "INN=500100732259,SN=Иванов,CN=Иванов Иван,C=RU,emailAddress=ivanov@example.ru",
        "Digital Signature, Non Repudiation, Key Encipherment, Data Encipherment",
        "TLS Web Client Authentication, E-mail Protection, 1.2.643.5.1.28.2", "Certificate Policies",
        "email:ivanov@example.ru", "GOST R 34.11-94 with GOST R 34.10-2001"}) {
    EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
  }
  // The request carries the container's public key.
  Bytes publicValue = ReadOk(pub, CKA_VALUE);
  EXPECT_NE(std::search(der.begin(), der.end(), publicValue.begin(), publicValue.end()), der.end());
}

TEST_F(SoftTokenRequest, BadArgumentsAreRefusedWithClearCodes) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("args");
  auto [orphanPub, orphanPriv] = GenerateContainer("orphan");
  ASSERT_EQ(Fn()->C_DestroyObject(session_, orphanPriv), CKR_OK);
  auto [twinPub, twinPriv] = GenerateContainer("twin");
  GenerateContainer("twin");
  struct Case {
    const char* what;
    CK_OBJECT_HANDLE key;
    std::vector<std::string> subject, extensions;
    CK_ULONG reserved;
    CK_RV expected;
  };
  const Case cases[] = {
      {"odd subject count", pub, {"2.5.4.3"}, kExtensions, 0, CKR_ARGUMENTS_BAD},
      {"odd extension count", pub, kSubject, {"keyUsage"}, 0, CKR_ARGUMENTS_BAD},
      {"reserved argument set", pub, kSubject, kExtensions, 1, CKR_ARGUMENTS_BAD},
      {"private key handle", priv, kSubject, kExtensions, 0, CKR_KEY_TYPE_INCONSISTENT},
      {"no such object", 4242, kSubject, kExtensions, 0, CKR_KEY_HANDLE_INVALID},
      {"public key without its private key", orphanPub, kSubject, kExtensions, 0, CKR_KEY_HANDLE_INVALID},
      {"two private keys with the id", twinPub, kSubject, kExtensions, 0, CKR_KEY_HANDLE_INVALID},
      {"unknown extension", pub, kSubject, {"noSuchExtension", "x"}, 0, CKR_ARGUMENTS_BAD},
      {"subject with an invalid OID", pub, {"not.an.oid", "x"}, kExtensions, 0, CKR_ARGUMENTS_BAD},
  };
  for (const Case& c : cases) {
    Bytes der;
    EXPECT_EQ(Request(c.key, c.subject, c.extensions, &der, c.reserved), c.expected) << c.what;
  }
  std::vector<std::string> subject = kSubject;
  auto pointers = Pointers(subject);
  pointers[3] = nullptr;
  CK_BYTE_PTR buffer = nullptr;
  CK_ULONG length = 0;
  EXPECT_EQ(createCsr_(session_, pub, pointers.data(), pointers.size(), &buffer, &length, 0, 0, 0, nullptr, 0),
            CKR_ARGUMENTS_BAD);
  EXPECT_EQ(createCsr_(session_, pub, nullptr, 2, &buffer, &length, 0, 0, 0, nullptr, 0), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(createCsr_(session_, pub, nullptr, 0, nullptr, &length, 0, 0, 0, nullptr, 0), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(createCsr_(session_ + 50, pub, nullptr, 0, &buffer, &length, 0, 0, 0, nullptr, 0),
            CKR_SESSION_HANDLE_INVALID);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  EXPECT_EQ(createCsr_(session_, pub, nullptr, 0, &buffer, &length, 0, 0, 0, nullptr, 0), CKR_USER_NOT_LOGGED_IN);

  EXPECT_EQ(freeBuffer_(nullptr), CKR_OK);
  CK_BYTE notOurs[4];
  EXPECT_EQ(freeBuffer_(notOurs), CKR_ARGUMENTS_BAD);
}

// Every value its string type can hold is taken, whatever its length: an organisation's
// ten-digit INN as well as a person's twelve, and names longer than X.520's upper bounds,
// as real organisation names are. Only what the type cannot hold is refused.
TEST_F(SoftTokenRequest, EveryValueItsStringTypeCanHoldIsTakenWhateverItsLength) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("unbounded");
  const std::string longName = "Общество с ограниченной ответственностью \"Северо-Западная торговая компания\"";
  struct Case {
    const char* oid;
    std::string value;
    CK_RV expected;
  };
  std::vector<Case> cases = {
      {"1.2.643.3.131.1.1", "NUMERICSTRING:7701234567", CKR_OK},    // INN of an organisation, 10 digits
      {"1.2.643.3.131.1.1", "NUMERICSTRING:500100732259", CKR_OK},  // INN of a person, 12 digits
      {"1.2.643.100.4", "7707083893", CKR_OK},                      // INNLE
      {"1.2.643.100.4", "770708389", CKR_OK},
      {"1.2.643.100.3", "NUMERICSTRING:1122334 595", CKR_OK},  // a space is NumericString
      {"1.2.643.100.3", "1122334459X", CKR_OK},                // no prefix: a UTF8String
      {"2.5.4.3", std::string(65, 'a'), CKR_OK},
      {"2.5.4.10", longName, CKR_OK},
      {"2.5.4.11", std::string(200, 'u'), CKR_OK},
      {"2.5.4.12", std::string(65, 't'), CKR_OK},
      {"2.5.4.7", std::string(129, 'l'), CKR_OK},
      {"2.5.4.8", std::string(129, 's'), CKR_OK},
      {"2.5.4.9", std::string(300, 'w'), CKR_OK},
      {"1.2.840.113549.1.9.1", std::string(251, 'e') + "@x.ru", CKR_OK},
      {"1.2.643.3.131.1.1", "NUMERICSTRING:77012345X7", CKR_ARGUMENTS_BAD},  // not NumericString
      {"1.2.643.100.4", "77070838a3", CKR_ARGUMENTS_BAD},
      {"1.2.643.100.1", "NUMERICSTRING:", CKR_ARGUMENTS_BAD},  // an empty NumericString
      {"1.2.840.113549.1.9.1", "почта@x.ru", CKR_ARGUMENTS_BAD},  // not IA5String
      {"2.5.4.6", "RUS", CKR_ARGUMENTS_BAD},                     // a country has two letters
  };
  for (std::size_t digits = 9; digits <= 16; ++digits) {
    for (const char* oid : {"1.2.643.3.131.1.1", "1.2.643.100.1", "1.2.643.100.3", "1.2.643.100.5"}) {
      cases.push_back({oid, "NUMERICSTRING:" + std::string(digits, '7'), CKR_OK});
    }
    cases.push_back({"1.2.643.100.4", std::string(digits, '7'), CKR_OK});
  }
  for (const Case& c : cases) {
    Bytes der;
    EXPECT_EQ(Request(pub, {c.oid, c.value, "2.5.4.6", "RU"}, kExtensions, &der), c.expected)
        << c.oid << " " << c.value;
  }
}

TEST_F(SoftTokenRequest, AnEmptySubjectStillMakesAVerifiableRequest) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("empty subject");
  Bytes der;
  ASSERT_EQ(Request(pub, {}, kExtensions, &der), CKR_OK);
  WriteFile(store_->File("empty.der"), der);
  CommandResult result =
      RunCommand("openssl req -engine gost -inform DER -in " + store_->File("empty.der") + " -verify -noout");
  EXPECT_EQ(result.status, 0) << result.output;
}

// OpenSSL's names of the OBJECTs in the request, one a line, in order.
std::string ObjectsOf(const std::string& derFile) {
  CommandResult parsed = RunCommand("openssl asn1parse -inform DER -in " + derFile);
  std::string objects;
  for (std::size_t at = parsed.output.find("OBJECT"); at != std::string::npos;
       at = parsed.output.find("OBJECT", at + 1)) {
    const std::size_t start = parsed.output.find(':', at) + 1;
    objects += parsed.output.substr(start, parsed.output.find('\n', start) - start) + "\n";
  }
  return objects;
}

TEST_F(SoftTokenRequest, Gost2012KeysSignWithTheirOwnAlgorithm) {
  ASSERT_EQ(Login(), CKR_OK);
  const Bytes streebog256 = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02};
  const Bytes streebog512 = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x03};
  const Bytes tc26B = {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x02};
  const Bytes tc26_512A = {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x01};
  struct Case {
    const char* what;
    CK_MECHANISM_TYPE mechanism;
    Bytes paramSet, digest;
    const char* keyObjects;  // the key's algorithm and its parameters
    const char* signature;   // the signature algorithm, the last OBJECT
  };
  const Case cases[] = {
      {"2012-256, CryptoPro A", CKM_GOSTR3410_KEY_PAIR_GEN, kCryptoProA, streebog256,
       "GOST R 34.10-2012 with 256 bit modulus\nid-GostR3410-2001-CryptoPro-A-ParamSet\n"
       "GOST R 34.11-2012 with 256 bit hash\nExtension Request\n",
       "GOST R 34.10-2012 with GOST R 34.11-2012 (256 bit)\n"},
      {"2012-256, TC26 B: no digest OID", CKM_GOSTR3410_KEY_PAIR_GEN, tc26B, streebog256,
       "GOST R 34.10-2012 with 256 bit modulus\nGOST R 34.10-2012 (256 bit) ParamSet B\nExtension Request\n",
       "GOST R 34.10-2012 with GOST R 34.11-2012 (256 bit)\n"},
      {"2012-512, TC26 A", CKM_GOSTR3410_512_KEY_PAIR_GEN, tc26_512A, streebog512,
       "GOST R 34.10-2012 with 512 bit modulus\nGOST R 34.10-2012 (512 bit) ParamSet A\n"
       "GOST R 34.11-2012 with 512 bit hash\nExtension Request\n",
       "GOST R 34.10-2012 with GOST R 34.11-2012 (512 bit)\n"},
  };
  // INNLE goes in as plain digits and comes out a NumericString.
  const std::vector<std::string> subject = {"1.2.643.100.4", "7707083893", "2.5.4.3", "ООО Ромашка"};
  const bool haveCerttool = RunCommand("command -v certtool").status == 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = "id";
    id += std::to_string(n++);
    Template pub;
    Template priv;
    CK_MECHANISM mechanism{c.mechanism, nullptr, 0};
    for (Template* t : {&pub, &priv}) {
      t->Bool(CKA_TOKEN, true).Text(CKA_ID, id);
      t->Data(CKA_GOSTR3410_PARAMS, c.paramSet).Data(CKA_GOSTR3411_PARAMS, c.digest);
    }
    CK_OBJECT_HANDLE hPub = 0;
    CK_OBJECT_HANDLE hPriv = 0;
    ASSERT_EQ(GenerateKeyPair(pub, priv, &hPub, &hPriv, mechanism), CKR_OK);
    Bytes der;
    ASSERT_EQ(Request(hPub, subject, kExtensions, &der), CKR_OK);
    const std::string file = store_->File(id + ".der");
    WriteFile(file, der);
    CommandResult verified = RunCommand("openssl req -engine gost -inform DER -in " + file + " -verify -noout");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(verified.output.find("verify OK"), std::string::npos) << verified.output;
    const std::string objects = ObjectsOf(file);
    EXPECT_NE(objects.find(c.keyObjects), std::string::npos) << objects;
    EXPECT_TRUE(objects.ends_with(c.signature)) << objects;
    CommandResult parsed = RunCommand("openssl asn1parse -inform DER -in " + file);
    EXPECT_NE(parsed.output.find("NUMERICSTRING     :7707083893"), std::string::npos) << parsed.output;
    const Bytes publicValue = ReadOk(hPub, CKA_VALUE);
    EXPECT_NE(std::search(der.begin(), der.end(), publicValue.begin(), publicValue.end()), der.end());
    if (haveCerttool) {
      CommandResult shown = RunCommand("certtool --crq-info --inder --infile " + file);
      EXPECT_NE(shown.output.find("Self signature: verified"), std::string::npos) << shown.output;
    }
  }
}

TEST_F(SoftTokenRequest, APublicKeyWhosePrivateKeyIsOfAnotherAlgorithmIsRefused) {
  ASSERT_EQ(Login(), CKR_OK);
  Template pub = LibztcorePublicTemplate("mixed", "");
  pub.Data(CKA_GOSTR3411_PARAMS, {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02});
  Template priv2001 = LibztcorePrivateTemplate("other", "");
  Template pub2001 = LibztcorePublicTemplate("other", "");
  CK_OBJECT_HANDLE hPub = 0;
  CK_OBJECT_HANDLE hPriv = 0;
  Template priv = LibztcorePrivateTemplate("mixed", "");
  ASSERT_EQ(GenerateKeyPair(pub, priv, &hPub, &hPriv), CKR_OK);
  ASSERT_EQ(Fn()->C_DestroyObject(session_, hPriv), CKR_OK);
  // A 2001 private key takes the 2012 public key's id.
  CK_OBJECT_HANDLE otherPub = 0;
  CK_OBJECT_HANDLE otherPriv = 0;
  ASSERT_EQ(GenerateKeyPair(pub2001, priv2001, &otherPub, &otherPriv), CKR_OK);
  Template newId = Template().Text(CKA_ID, "mixed");
  ASSERT_EQ(Fn()->C_SetAttributeValue(session_, otherPriv, newId.data(), newId.size()), CKR_OK);
  Bytes der;
  EXPECT_EQ(Request(hPub, kSubject, kExtensions, &der), CKR_KEY_TYPE_INCONSISTENT);
}

}  // namespace
}  // namespace zt::test

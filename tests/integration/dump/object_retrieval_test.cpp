// Object retrieval through the software token (and through the fault proxy where a test
// counts the calls or makes the token refuse an attribute): each kind into its final
// class, with what the token delivers. The failures are in object_retrieval_failures_test.cpp.
#include "objects/object_retrieval.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "library_session.h"
#include "objects/object_classes.h"
#include "retrieval_support.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace zt::test {
namespace {

// Every record against the token's own answer, one attribute at a time: a delivered
// attribute has its value, a refused one none. Returns the last refusal's code in
// ascending order, or 0.
CK_RV ExpectMatchesToken(const ZtSession& session, CK_OBJECT_HANDLE handle, const ZtObject& object) {
  CK_RV lastRefusal = CKR_OK;
  for (const auto& [type, record] : object.Attributes()) {
    CK_ATTRIBUTE query{type, nullptr, 0};
    CK_RV result = Module().C_GetAttributeValue(session.Handle(), handle, &query, 1);
    Bytes value;
    if (result == CKR_OK) {
      value.resize(query.ulValueLen);
      query.pValue = value.data();
      result = Module().C_GetAttributeValue(session.Handle(), handle, &query, 1);
    }
    if (result != CKR_OK) {
      lastRefusal = result;
      EXPECT_EQ(record->hasValue, 0u) << std::hex << type;
      continue;
    }
    EXPECT_EQ(record->hasValue, 1u) << std::hex << type;
    EXPECT_EQ(ValueOf(*record), value) << std::hex << type;
  }
  return lastRefusal;
}

struct KindCase {
  const char* name;
  CK_OBJECT_CLASS objectClass;
  const char* classLabel;
  std::size_t records;
  std::function<bool(ZtObject*)> isOfClass;
};

template <typename C>
std::function<bool(ZtObject*)> IsA() {
  return [](ZtObject* object) { return dynamic_cast<C*>(object) != nullptr; };
}

const KindCase kKinds[] = {
    {"data", CKO_DATA, "ZtData", 6, IsA<ZtData>()},
    {"certificate", CKO_CERTIFICATE, "ZtX509PKCertificate", 18, IsA<ZtX509PKCertificate>()},
    {"public key", CKO_PUBLIC_KEY, "ZtPublicKey", 20, IsA<ZtPublicKey>()},
    {"private key", CKO_PRIVATE_KEY, "ZtPrivateKey", 25, IsA<ZtPrivateKey>()},
};

// Each kind into its final class, with what the token delivers; the last error code is the
// last refusal's or stays as it was; the intermediate objects are gone.
void ExpectEveryKindRetrieved(LibrarySession& session) {
  for (const KindCase& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    CK_OBJECT_HANDLE handle = session.Find(kind.objectClass);
    ASSERT_NE(handle, CK_INVALID_HANDLE);
    SetLastErrorCode(kUntouchedCode);
    std::size_t registered = RegistryEntryCount();
    ZtObject* object = nullptr;
    GetObjectAttributes(*session, handle, &object);
    ASSERT_NE(object, nullptr);
    uint32_t code = LastErrorCode();
    EXPECT_TRUE(kind.isOfClass(object));
    EXPECT_EQ(object->Attributes().size(), kind.records);
    std::string prefix =
        std::string("mem#ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject**_") + kind.classLabel + "#";
    EXPECT_EQ(RegistryTagOf(object)->rfind(prefix, 0), 0u);
    EXPECT_EQ(NumberOf(*object->FindAttribute(CKA_CLASS)), kind.objectClass);
    CK_RV lastRefusal = ExpectMatchesToken(*session, handle, *object);
    EXPECT_EQ(code, lastRefusal == CKR_OK ? kUntouchedCode : lastRefusal);
    DeleteTracked(object);
    EXPECT_EQ(RegistryEntryCount(), registered);
  }
}

TEST(ObjectRetrieval, ReadsEveryKindOfObjectIntoItsFinalClass) {
  FilledStore filled;
  LibrarySession session;
  ExpectEveryKindRetrieved(session);

  ZtObject* data = nullptr;
  GetObjectAttributes(*session, session.Find(CKO_DATA), &data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(ValueOf(*data->FindAttribute(CKA_VALUE)), BytesOf("hello"));
  EXPECT_EQ(ValueOf(*data->FindAttribute(CKA_LABEL)), BytesOf("note"));
  // An empty value is a value: a zero-length block, read successfully.
  const ZtAttribute& objectId = *data->FindAttribute(CKA_OBJECT_ID);
  EXPECT_EQ(objectId.hasValue, 1u);
  EXPECT_EQ(objectId.ulValueLen, 0u);
  EXPECT_NE(objectId.pValue, nullptr);
  DeleteTracked(data);

  ZtObject* certificate = nullptr;
  GetObjectAttributes(*session, session.Find(CKO_CERTIFICATE), &certificate);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(ValueOf(*certificate->FindAttribute(CKA_VALUE)), filled.certificate);
  EXPECT_EQ(NumberOf(*certificate->FindAttribute(CKA_CERTIFICATE_TYPE)), CKC_X_509);
  DeleteTracked(certificate);
}

TEST(ObjectRetrieval, LeavesRefusedAttributesEmptyAndTheLastRefusalInTheErrorCode) {
  FilledStore filled;
  UseFaultProxy(filled.store);
  // CKA_LABEL and CKA_SIGN refused, whatever the object; nothing of it is logged.
  setenv("ZTFAULT_REFUSE_ATTRIBUTE", "0x3:0x12,0x108:0x11", 1);
  LibrarySession session;
  testing::internal::CaptureStdout();
  ExpectEveryKindRetrieved(session);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(access("ztcore.log", F_OK), 0);
}

TEST(ObjectRetrieval, ReadsTheClassesTheTokenReportsForAnObject) {
  struct RewriteCase {
    const char* rewrite;
    CK_OBJECT_CLASS reported;
    std::size_t records;
    std::function<bool(ZtObject*)> isOfClass;
  };
  const RewriteCase cases[] = {
      {"0x0:0x4", CKO_SECRET_KEY, 26, IsA<ZtSecretKey>()},
      {"0x0:0x6", CKO_DOMAIN_PARAMETERS, 3, IsA<ZtDomainParameters>()},
  };
  FilledStore filled;
  UseFaultProxy(filled.store);
  LibrarySession session;
  CK_OBJECT_HANDLE handle = session.Find(CKO_DATA);
  for (const RewriteCase& rewrite : cases) {
    SCOPED_TRACE(rewrite.rewrite);
    setenv("ZTFAULT_REWRITE_CLASS", rewrite.rewrite, 1);
    SetLastErrorCode(kUntouchedCode);
    ZtObject* object = nullptr;
    GetObjectAttributes(*session, handle, &object);
    ASSERT_TRUE(rewrite.isOfClass(object));
    uint32_t code = LastErrorCode();
    EXPECT_EQ(object->Attributes().size(), rewrite.records);
    EXPECT_EQ(NumberOf(*object->FindAttribute(CKA_CLASS)), rewrite.reported);
    // A data object has no key type: the records the token refuses stay empty.
    CK_RV lastRefusal = ExpectMatchesToken(*session, handle, *object);
    EXPECT_NE(lastRefusal, static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(code, lastRefusal);
    DeleteTracked(object);
  }
}

TEST(ObjectRetrieval, ReadsEachAttributeOnItsOwnInTwoCallsAndTrustsAClassItHolds) {
  FilledStore filled;
  UseFaultProxy(filled.store);
  LibrarySession session;
  CK_OBJECT_HANDLE handle = session.Find(CKO_DATA);
  auto callsSoFar = [&] { return CallCounts(filled.store)["C_GetAttributeValue"]; };

  unsigned long before = callsSoFar();
  ZtObject* data = nullptr;
  GetObjectAttributes(*session, handle, &data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(callsSoFar() - before, 1u + 2u * 5u);  // the class, then length and value of five records

  // A fully read object makes no call and stays as it is.
  ZtObject* again = data;
  before = callsSoFar();
  GetObjectAttributes(*session, handle, &again);
  EXPECT_EQ(again, data);
  EXPECT_EQ(callsSoFar(), before);

  // A caller's object whose class is known: the class is not read again, the caller keeps it.
  TrackedObject<ZtObject> own = OwnObjectOfClass(CKO_DATA);
  ZtObject* slot = own.get();
  before = callsSoFar();
  GetObjectAttributes(*session, handle, &slot);
  ASSERT_NE(slot, own.get());
  EXPECT_NE(dynamic_cast<ZtData*>(slot), nullptr);
  EXPECT_EQ(callsSoFar() - before, 2u * 5u);
  EXPECT_EQ(own->Attributes().size(), 1u);
  DeleteTracked(slot);
  DeleteTracked(data);
}

}  // namespace
}  // namespace zt::test

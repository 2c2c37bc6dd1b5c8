// Object retrieval when the token fails or answers oddly through the fault proxy, or the
// caller gives a null slot: what is thrown, what is left in the slot and in the registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "library_session.h"
#include "objects/object_classes.h"
#include "objects/object_retrieval.h"
#include "retrieval_support.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace zt::test {
namespace {

struct FailureCase {
  const char* name;
  CK_OBJECT_CLASS objectClass;
  const char* variable;
  const char* setting;
  uint32_t code;
};

TEST(ObjectRetrieval, FailuresBeforeAFinalClassLeaveTheSlotAsItWasAndNothingRegistered) {
  const FailureCase cases[] = {
      {"hardware feature", CKO_DATA, "ZTFAULT_REWRITE_CLASS", "0x0:0x5", CKR_ATTRIBUTE_TYPE_INVALID},
      {"class unreadable", CKO_DATA, "ZTFAULT_REFUSE_ATTRIBUTE", "0x0:0x30", CKR_DEVICE_ERROR},
      {"certificate type unreadable", CKO_CERTIFICATE, "ZTFAULT_REFUSE_ATTRIBUTE", "0x80:0x30", CKR_DEVICE_ERROR},
      {"certificate without type and value", CKO_CERTIFICATE, "ZTFAULT_REFUSE_ATTRIBUTE", "0x80:0x12,0x11:0x11",
       CKR_ATTRIBUTE_SENSITIVE},
  };
  FilledStore filled;
  UseFaultProxy(filled.store);
  LibrarySession session;
  testing::internal::CaptureStdout();
  for (const FailureCase& failure : cases) {
    SCOPED_TRACE(failure.name);
    CK_OBJECT_HANDLE handle = session.Find(failure.objectClass);
    setenv(failure.variable, failure.setting, 1);
    std::size_t registered = RegistryEntryCount();
    SetLastErrorCode(kUntouchedCode);
    ZtObject* object = nullptr;
    GetObjectAttributes(*session, handle, &object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(LastErrorCode(), failure.code);
    EXPECT_EQ(RegistryEntryCount(), registered);

    // A caller's certificate that knows its class goes through the generic certificate,
    // an intermediate object: the slot gets the caller's object back.
    if (failure.objectClass == CKO_CERTIFICATE) {
      TrackedObject<ZtObject> own = OwnObjectOfClass(CKO_CERTIFICATE);
      registered = RegistryEntryCount();
      ZtObject* slot = own.get();
      GetObjectAttributes(*session, handle, &slot);
      EXPECT_EQ(slot, own.get());
      EXPECT_EQ(own->Attributes().size(), 1u);
      EXPECT_EQ(RegistryEntryCount(), registered);
    }
    unsetenv(failure.variable);
  }
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // retrieval failures are never logged
}

TEST(ObjectRetrieval, TakesACertificateWithoutTypeButWithAValueAsX509) {
  FilledStore filled;
  UseFaultProxy(filled.store);
  setenv("ZTFAULT_REFUSE_ATTRIBUTE", "0x80:0x12", 1);
  LibrarySession session;
  SetLastErrorCode(kUntouchedCode);
  std::size_t registered = RegistryEntryCount();
  ZtObject* object = nullptr;
  GetObjectAttributes(*session, session.Find(CKO_CERTIFICATE), &object);
  ASSERT_NE(dynamic_cast<ZtX509PKCertificate*>(object), nullptr);
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(CKR_ATTRIBUTE_TYPE_INVALID));
  const ZtAttribute& type = *object->FindAttribute(CKA_CERTIFICATE_TYPE);
  EXPECT_EQ(type.hasValue, 1u);
  EXPECT_EQ(NumberOf(type), CKC_X_509);
  // Read into the generic certificate, then copied into the final object on promotion.
  EXPECT_EQ(RegistryTagOf(type.pValue)->rfind("mem#ZtObject::CopyAttributes_ZtObject&_BYTE#", 0), 0u);
  // The value the check read went with its scratch block; the final step read it again.
  EXPECT_EQ(ValueOf(*object->FindAttribute(CKA_VALUE)), filled.certificate);
  EXPECT_EQ(ValueOf(*object->FindAttribute(CKA_LABEL)), BytesOf(kCertificateLabel));
  DeleteTracked(object);
  EXPECT_EQ(RegistryEntryCount(), registered);
}

TEST(ObjectRetrieval, ANullSlotThrowsArgumentsBadAndCallsNothing) {
  FilledStore filled;
  UseFaultProxy(filled.store);
  LibrarySession session;
  CK_OBJECT_HANDLE handle = session.Find(CKO_DATA);
  unsigned long before = CallCounts(filled.store)["C_GetAttributeValue"];
  std::size_t registered = RegistryEntryCount();
  uint32_t thrownCode = 0;
  try {
    GetObjectAttributes(*session, handle, nullptr);
  } catch (ZtException* record) {
    thrownCode = record->code;
    EXPECT_EQ(
        RegistryTagOf(record)->rfind("mem#ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject_ZtException#", 0),
        0u);
    DeleteException(record);
  }
  EXPECT_EQ(thrownCode, LIBR_ARGUMENTS_BAD);
  EXPECT_EQ(LastErrorCode(), LIBR_ARGUMENTS_BAD);
  EXPECT_EQ(CallCounts(filled.store)["C_GetAttributeValue"], before);
  EXPECT_EQ(RegistryEntryCount(), registered);
}

}  // namespace
}  // namespace zt::test

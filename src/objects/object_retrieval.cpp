// GetObjectAttributes: reads a token object by handle into an object of its most specific
// class. The class is read first, the object is promoted step by step
// (certificates through the generic certificate and their certificate type), then every
// attribute still without a value is read on its own, so that one refusal hides nothing.
// Failures end up in the last error code only; no record leaves the operation but the one
// for a null object slot.
#include "objects/object_retrieval.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "objects/promotion_tables.h"
#include "objects/zt_object.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/module_call.h"
#include "token/zt_session.h"

namespace zt {
namespace {

constexpr const char* kPlainObjectLabel = "ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject**_ZtObject";
constexpr const char* kNumberBlockLabel = "ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject**_ULONG";
constexpr const char* kValueBlockLabel = "ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject**_BYTE";
constexpr const char* kNullSlotLabel = "ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject_ZtException";
constexpr const char* kUnsupportedLabel = "ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject**_ZtException";
constexpr const char* kFailedReadLabel =
    "ZtSession::GetObjectAttribute_CK_OBJECT_HANDLE_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException";

// The record's value as the CK_ULONG the token wrote (a shorter value is zero-extended).
CK_ULONG NumberValue(const ZtAttribute& record) {
  CK_ULONG value = 0;
  if (record.pValue != nullptr) std::memcpy(&value, record.pValue, std::min<CK_ULONG>(record.ulValueLen, sizeof value));
  return value;
}

// A failure the operation recovers from or ends on: the code becomes the last error code,
// and its record is made and released at once (it is never logged).
void NoteFailure(CK_RV code) noexcept {
  SetLastErrorCode(static_cast<uint32_t>(code));
  try {
    const TrackedObject<ZtException> record = NewException(kFailedReadLabel, static_cast<uint32_t>(code));
  } catch (...) {
  }
}

class ObjectRetrieval {
 public:
  ObjectRetrieval(ZtSession& session, CK_OBJECT_HANDLE handle, ZtObject** slot)
      : session_(session), handle_(handle), slot_(slot), entryObject_(*slot) {}

  // Releases the intermediate objects, the most recent first. A slot left referring to one
  // of them (a retrieval that failed before a final class) gets back what it held on entry.
  ~ObjectRetrieval() {
    for (std::size_t i = intermediateCount_; i-- > 0;) {
      if (*slot_ == intermediates_[i].get()) *slot_ = entryObject_;
      intermediates_[i].reset();
    }
  }
  ObjectRetrieval(const ObjectRetrieval&) = delete;
  ObjectRetrieval& operator=(const ObjectRetrieval&) = delete;

  void Run() noexcept {
    try {
      while (NextPass()) {
      }
    } catch (ZtException* record) {
      DeleteException(record);  // its code is the last error code already
    } catch (...) {
      // Out of memory: the operation ends, the last error code is left as it is.
    }
  }

 private:
  // One pass; false once the operation is complete.
  bool NextPass() {
    ZtObject*& current = *slot_;
    if (current == nullptr) {
      KeepIntermediate(NewTracked<ZtObject>(kPlainObjectLabel));
      return true;
    }
    ZtAttribute& classRecord = *current->FindAttribute(CKA_CLASS);
    if (!classRecord.hasValue) {
      ReadNumber(classRecord, CKA_CLASS);
      return true;
    }
    CK_ULONG objectClass = NumberValue(classRecord);
    const ZtPromotion* promotion = FindPromotion(ClassPromotions(), objectClass);
    if (promotion == nullptr) ThrowFailure(CKR_ATTRIBUTE_TYPE_INVALID, kUnsupportedLabel);
    if (objectClass == CKO_CERTIFICATE) return CertificatePass(*promotion);
    if (current->FindAttribute(promotion->testedType) == nullptr) {
      Promote(*promotion);
      return true;
    }
    FetchMissingValues();
    return false;
  }

  bool CertificatePass(const ZtPromotion& toCertificate) {
    ZtObject*& current = *slot_;
    ZtAttribute* typeRecord = current->FindAttribute(CKA_CERTIFICATE_TYPE);
    if (typeRecord == nullptr) {
      KeepIntermediate(toCertificate.make(toCertificate.label, *current));
      return true;
    }
    if (!typeRecord->hasValue) {
      ReadCertificateType(*typeRecord);
      return true;
    }
    if (current->FindAttribute(CKA_VALUE) != nullptr) {
      FetchMissingValues();
      return false;
    }
    const ZtPromotion* promotion = FindPromotion(CertificatePromotions(), NumberValue(*typeRecord));
    if (promotion == nullptr) ThrowFailure(CKR_ATTRIBUTE_TYPE_INVALID, kUnsupportedLabel);
    Promote(*promotion);
    return true;
  }

  // The object the slot held before stays as it is: the caller's own object, or an
  // intermediate object released at the end. The slot holds the promoted object from here.
  void Promote(const ZtPromotion& promotion) { *slot_ = promotion.make(promotion.label, **slot_).release(); }

  // An object the retrieval keeps until its end (the plain object, the generic
  // certificate); the slot refers to it meanwhile.
  void KeepIntermediate(TrackedObject<ZtObject> object) {
    *slot_ = object.get();
    intermediates_[intermediateCount_++] = std::move(object);
  }

  CK_RV GetAttribute(ZtAttribute& record) { return session_.GetObjectAttributeResult(handle_, &record, 1); }

  // A successful read must fit the block it was given; a module claiming more is refused.
  CK_RV GetAttributeInto(ZtAttribute& record, CK_ULONG capacity) {
    CK_RV result = GetAttribute(record);
    if (result == CKR_OK && record.ulValueLen > capacity) {
      record.ulValueLen = capacity;
      result = CKR_BUFFER_TOO_SMALL;
    }
    return result;
  }

  // A CK_ULONG attribute (the class, the certificate type) into a fresh number block.
  CK_RV FetchNumber(ZtAttribute& record, CK_ATTRIBUTE_TYPE type) {
    record.type = type;
    ReplaceAttributeValue(record, NewBytes(sizeof(CK_ULONG), kNumberBlockLabel), sizeof(CK_ULONG));
    CK_RV result = GetAttributeInto(record, sizeof(CK_ULONG));
    if (result == CKR_OK) record.hasValue = 1;
    return result;
  }

  void ReadNumber(ZtAttribute& record, CK_ATTRIBUTE_TYPE type) {
    CK_RV result = FetchNumber(record, type);
    if (result != CKR_OK) FailWithModuleResult(result, kFailedReadLabel);
  }

  // A token that does not know CKA_CERTIFICATE_TYPE but delivers the certificate's value
  // gets its certificate taken as an X.509 public-key certificate.
  void ReadCertificateType(ZtAttribute& typeRecord) {
    CK_RV result = FetchNumber(typeRecord, CKA_CERTIFICATE_TYPE);
    if (result == CKR_OK) return;
    if (result != CKR_ATTRIBUTE_TYPE_INVALID) FailWithModuleResult(result, kFailedReadLabel);
    NoteFailure(result);
    RequireReadableValue();
    const CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    std::memcpy(typeRecord.pValue, &x509, sizeof x509);
    typeRecord.ulValueLen = sizeof x509;
    typeRecord.hasValue = 1;
  }

  // Reads CKA_VALUE into a scratch block (length, then value); a refusal ends the operation
  // with the module's code under the session's label of a failed read (kFailedReadLabel).
  void RequireReadableValue() {
    CK_ATTRIBUTE scratch{CKA_VALUE, nullptr, 0};
    session_.GetObjectAttribute(handle_, &scratch, 1);
    CK_ULONG capacity = scratch.ulValueLen;
    TrackedArray<uint8_t> block = NewBytes(capacity, kValueBlockLabel);
    scratch.pValue = block.get();
    session_.GetObjectAttribute(handle_, &scratch, 1);
  }

  // The final step: every record without a value, in ascending code order, each on its own.
  void FetchMissingValues() {
    for (const auto& [type, record] : (*slot_)->Attributes()) {
      if (!record->hasValue) FetchValue(*record);
    }
  }

  void FetchValue(ZtAttribute& record) {
    // A block left by an earlier failed read is dropped: the length query passes no buffer.
    ReplaceAttributeValue(record, nullptr, 0);
    CK_RV result = GetAttribute(record);
    if (result != CKR_OK) return NoteFailure(result);
    CK_ULONG length = record.ulValueLen;
    TrackedArray<uint8_t> block;
    try {
      block = NewBytes(length, kValueBlockLabel);
    } catch (const std::bad_alloc&) {
      return;  // this attribute stays without a value; the next one is read
    }
    ReplaceAttributeValue(record, std::move(block), length);
    result = GetAttributeInto(record, length);
    if (result != CKR_OK) return NoteFailure(result);
    record.hasValue = 1;
  }

  ZtSession& session_;
  CK_OBJECT_HANDLE handle_;
  ZtObject** slot_;
  ZtObject* entryObject_;
  std::array<TrackedObject<ZtObject>, 2> intermediates_{};  // the plain object, the generic certificate
  std::size_t intermediateCount_ = 0;
};

}  // namespace

void GetObjectAttributes(ZtSession& session, CK_OBJECT_HANDLE hObject, ZtObject** object) {
  if (object == nullptr) ThrowFailure(LIBR_ARGUMENTS_BAD, kNullSlotLabel);
  ObjectRetrieval(session, hObject, object).Run();
}

}  // namespace zt

// ZtObject: declared types, record creation and the deep copy used by promotion.
#include "objects/zt_object.h"

#include <cstring>
#include <utility>

#include "runtime/allocation_registry.h"

namespace zt {
namespace {

constexpr const char* kInitRecordLabel = "ZtObject::Init_ZtAttribute";
constexpr const char* kCopyRecordLabel = "ZtObject::CopyAttributes_ZtObject&_ZtAttribute";
constexpr const char* kCopyValueLabel = "ZtObject::CopyAttributes_ZtObject&_BYTE";

}  // namespace

// Every object starts with CKA_CLASS; the subclasses declare theirs on top of it.
ZtObject::ZtObject() : declaredTypes{CKA_CLASS} { Init(); }

ZtObject::ZtObject(const ZtObject& source) : ZtDumpableObject(), declaredTypes{CKA_CLASS} {
  Init();
  CopyAttributes(source);
}

ZtObject::~ZtObject() {
  attributes.Clear();
  declaredTypes.clear();
}

void ZtObject::Declare(std::initializer_list<CK_ATTRIBUTE_TYPE> types) {
  declaredTypes.insert(declaredTypes.end(), types.begin(), types.end());
}

void ZtObject::Init() {
  for (CK_ATTRIBUTE_TYPE type : declaredTypes) {
    if (attributes.Find(type) == nullptr) attributes.Add(type, kInitRecordLabel);
  }
}

void ZtObject::CopyAttributes(const ZtObject& source) {
  for (const auto& [type, sourceRecord] : source.attributes) {
    ZtAttribute* record = attributes.Find(type);
    if (record == nullptr) record = &attributes.Add(type, kCopyRecordLabel);
    record->type = sourceRecord->type;
    if (!sourceRecord->hasValue) continue;
    TrackedArray<uint8_t> block = NewBytes(sourceRecord->ulValueLen, kCopyValueLabel);
    if (sourceRecord->pValue != nullptr && sourceRecord->ulValueLen != 0) {
      std::memcpy(block.get(), sourceRecord->pValue, sourceRecord->ulValueLen);
    }
    // Any block the record held before is released, so a repeated copy leaks nothing.
    ReplaceAttributeValue(*record, std::move(block), sourceRecord->ulValueLen);
    record->hasValue = 1;
  }
}

}  // namespace zt

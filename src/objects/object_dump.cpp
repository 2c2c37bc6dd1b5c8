// ZtObject::Dump: a header line with the object class, then one line per attribute
// that holds a value, in ascending code order. Reads nothing from the token.
#include <cstdio>

#include "objects/attribute_dictionary.h"
#include "objects/value_formatting.h"
#include "objects/zt_object.h"
#include "runtime/allocation_registry.h"

namespace zt {
namespace {

// The class name for the header; "UNDEFINED" when the class was never read.
TrackedArray<char> ClassName(const ZtAttribute* classRecord) {
  if (classRecord == nullptr || !classRecord->hasValue || classRecord->ulValueLen == 0) {
    return GetAttributeValue(nullptr, 0, ValueTypeNumber);
  }
  // The class value as the number renderer reads it: the low 32 bits, little-endian.
  const auto* bytes = static_cast<const uint8_t*>(classRecord->pValue);
  CK_OBJECT_CLASS value = 0;
  for (CK_ULONG i = 0; i < classRecord->ulValueLen && i < 4; ++i) value |= CK_OBJECT_CLASS{bytes[i]} << (8 * i);
  return GetObjectClass(value);
}

// Holds the lock of standard output while one object is printed, so that its lines are
// written with the unlocked stdio calls instead of taking the lock per piece.
class StandardOutputHold {
 public:
  StandardOutputHold() { flockfile(stdout); }
  ~StandardOutputHold() { funlockfile(stdout); }
  StandardOutputHold(const StandardOutputHold&) = delete;
  StandardOutputHold& operator=(const StandardOutputHold&) = delete;
};

void Put(const char* text) { fputs_unlocked(text, stdout); }

}  // namespace

void ZtObject::Dump() {
  TrackedArray<char> className = ClassName(FindAttribute(CKA_CLASS));
  const StandardOutputHold hold;
  Put("Object: ");
  Put(className.get());
  putc_unlocked('\n', stdout);
  for (const auto& [type, record] : Attributes()) {
    if (!record->hasValue) continue;
    TrackedArray<char> name = GetAttributeType(record->type);
    TrackedArray<char> value =
        GetAttributeValue(static_cast<const uint8_t*>(record->pValue), record->ulValueLen, DumpValueType(record->type));
    // As printf("Attribute: %s Value: %s\n") would write it, without parsing a format per line.
    Put("Attribute: ");
    Put(name.get());
    Put(" Value: ");
    Put(value.get());
    putc_unlocked('\n', stdout);
  }
}

}  // namespace zt

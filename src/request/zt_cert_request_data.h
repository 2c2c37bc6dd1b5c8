// ZtCertRequestData: the request data built from the caller's ZtCertRequest. It pairs
// every subject value with its OID, fixes from the request kind which fields may enter
// the subject (their levels), and hands out each value with the prefix the token
// module's request builder expects. Under the subject rules of 2021 (ZTCORE_SUBJECT_RULES)
// the INN of kinds 1 and 4 is a legal entity's: INNLE, exactly ten digits. It refers to the caller's strings without
// copying them; they must outlive it (they do: it lives within one export call).
#pragma once

#include <array>
#include <cstdint>

#include "request/request_fields.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt {

struct ZtFieldEntry {
  const char* oid;  // null for the container name
  int32_t level;
};

// Indexed by field, so walking it goes in field order.
using ZtFieldTable = std::array<ZtFieldEntry, kRequestFieldCount>;

// The longest e-mail address a request carries: what fits after "email:" in the
// 256-byte extension value with its terminator.
inline constexpr std::size_t kMaxEmailAddressLength = 249;

class ZtCertRequestData {
 public:
  // Copies the kind and the text references, applies the kind and validates; failures
  // (a bad kind, an e-mail address a request cannot carry) leave by a ZtException record.
  explicit ZtCertRequestData(const ZtCertRequest& record);

  // Sets the levels of the kind: 0 fails, 1 to 4 set their columns, others change nothing.
  void FillMap();
  // Rejects a kind outside 1 to 4, any level outside 1 to 3 and an unusable e-mail address.
  void CheckValid() const;
  // Prefix followed by the field's value (an absent value counts as empty); tracked.
  TrackedArray<char16_t> GetValue(ZtRequestField field) const;

  const ZtFieldTable& FieldTable() const { return fieldTable_; }
  uint32_t Kind() const { return kind_; }
  // The caller's text, or null when it was null or empty.
  // cppcheck-suppress CastIntegerToAddressAtReturn ; cppcheck 2.10 misreads an element of a std::array of pointers
  const char16_t* Text(ZtRequestField field) const { return texts_[FieldIndex(field)]; }
  bool HasValue(ZtRequestField field) const { return Text(field) != nullptr; }
  // An entry with an OID, a level of 1 or 2 and a value.
  bool EntersSubject(ZtRequestField field) const;

 private:
  ZtFieldTable fieldTable_{};
  uint32_t kind_ = 0;
  std::array<const char16_t*, kRequestFieldCount> texts_{};
};

// Tracked creation under the caller's label, in an owner that releases it with
// DeleteTracked; a failing constructor registers nothing.
TrackedObject<ZtCertRequestData> NewRequestData(ZtCertRequest record, const char* label);
// Tracked release; null does nothing.
void DeleteRequestData(ZtCertRequestData* requestData);

// Whether an e-mail address can go into the subject and the "email:" extension value
// unchanged: printable ASCII without spaces or commas (a comma would start another
// general name in the extension notation), with an "@", at most 249 characters.
bool IsUsableEmailAddress(const char16_t* address);

}  // namespace zt

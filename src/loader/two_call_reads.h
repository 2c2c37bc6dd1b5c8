// The two-call reads of PKCS#11, written once for the library and zt: an attribute value
// (its length, then the value, as Botan's get_attribute_value does) and the slot list (its
// count, then the list, asked again while the list grows between the two calls). Header
// only: each caller passes the call itself (the library's goes through its call funnel,
// token/module_call.h) and its own storage, and decides what a result means to it.
#pragma once

#include <p11-kit/pkcs11.h>

#include <algorithm>

namespace zt::loader {

// The most bytes one attribute value may have: as large as the largest certificate file
// the library installs (1 MiB), far beyond any key attribute; a larger length is not
// believed, so that a module's answer cannot size a huge block.
inline constexpr CK_ULONG kMaxAttributeValueSize = CK_ULONG{1} << 20;

// What reading one attribute gave.
struct AttributeRead {
  enum class Outcome {
    kRead,         // the value is in the storage, `length` bytes
    kRefused,      // the module answered `result` (not CKR_OK) at the call `atValueCall` says
    kUnavailable,  // the length was CK_UNAVAILABLE_INFORMATION (`atValueCall` at the second call)
    kTooLarge,     // the length was above kMaxAttributeValueSize; nothing was asked for the value
    kGrew,         // the value call gave a length above the one the first call gave
  };
  Outcome outcome = Outcome::kRead;
  CK_RV result = CKR_OK;
  bool atValueCall = false;
  CK_ULONG length = 0;
};

// Reads one attribute in two calls: call(attribute) is C_GetAttributeValue for one
// attribute (it may throw); allocate(length) gives storage of that many bytes, which the
// caller owns, and is called only between the two calls.
template <typename Call, typename Allocate>
AttributeRead ReadAttributeValue(Call&& call, CK_ATTRIBUTE_TYPE type, Allocate&& allocate) {
  AttributeRead read;
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  for (const bool valueCall : {false, true}) {
    read.atValueCall = valueCall;
    read.result = call(attribute);
    if (read.result != CKR_OK) {
      read.outcome = AttributeRead::Outcome::kRefused;
      return read;
    }
    if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
      read.outcome = AttributeRead::Outcome::kUnavailable;
      return read;
    }
    if (valueCall) break;
    if (attribute.ulValueLen > kMaxAttributeValueSize) {
      read.outcome = AttributeRead::Outcome::kTooLarge;
      return read;
    }
    read.length = attribute.ulValueLen;
    attribute.pValue = allocate(read.length);
  }
  if (attribute.ulValueLen > read.length) {
    read.outcome = AttributeRead::Outcome::kGrew;
    return read;
  }
  read.length = attribute.ulValueLen;
  return read;
}

// How many times zt asks for the slot list again when it grew between the two calls. The
// library asks once (no retry): its Init passes the module's CKR_BUFFER_TOO_SMALL on, as
// it passes on every failure of C_GetSlotList.
inline constexpr int kSlotListRetries = 4;

// Reads the slot list: call(list, count) is C_GetSlotList with the caller's tokenPresent
// (it may throw); allocate(count) gives room for that many IDs, which the caller owns, and
// is called again for each retry. The first result other than CKR_OK is returned, except
// a CKR_BUFFER_TOO_SMALL of the second call while `retries` are left, which asks again. On
// CKR_OK `count` is the number of IDs written (0 without a second call when the module
// has no slot), never above the room given: a module that reports more is not believed
// beyond it.
template <typename Call, typename Allocate>
CK_RV ReadSlotList(Call&& call, Allocate&& allocate, CK_ULONG& count, int retries) {
  for (int attempt = 0;; ++attempt) {
    count = 0;
    CK_RV result = call(nullptr, &count);
    if (result != CKR_OK || count == 0) return result;
    const CK_ULONG room = count;
    CK_SLOT_ID* list = allocate(room);
    result = call(list, &count);
    if (result == CKR_BUFFER_TOO_SMALL && attempt < retries) continue;
    count = std::min(count, room);
    return result;
  }
}

}  // namespace zt::loader

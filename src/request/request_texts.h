// The texts of a certificate request in the form the module's createCSR takes (and the
// library's own builder reads): the subject pairs and the extension pairs.
#pragma once

#include <p11-kit/pkcs11.h>

#include <array>
#include <cstddef>
#include <vector>

#include "request/zt_cert_request_data.h"
#include "runtime/allocation_registry.h"

namespace zt {

// The subject of a certificate request as createCSR takes it: a tracked array of
// texts alternating a dotted OID and the UTF-8 value (with its prefix), for every
// field of the request data that enters the subject, in field order.
class ZtRequestSubject {
 public:
  explicit ZtRequestSubject(const ZtCertRequestData& requestData);
  ZtRequestSubject(const ZtRequestSubject&) = delete;
  ZtRequestSubject& operator=(const ZtRequestSubject&) = delete;

  // The OIDs are the field table's constants; the values are owned here and released
  // with this object.
  CK_CHAR_PTR* Texts() const { return reinterpret_cast<CK_CHAR_PTR*>(texts_.get()); }
  CK_ULONG Count() const { return static_cast<CK_ULONG>(values_.size() * 2); }

 private:
  std::vector<TrackedArray<uint8_t>> values_;
  TrackedArray<char*> texts_;
};

// The signing tool named in every request (its UTF-8 form goes in as a UTF8String).
extern const char16_t kSigningToolText[];

// The extensions every certificate request carries, as the alternating name and value
// texts that the module's createCSR takes (values in OpenSSL's extension configuration
// notation): certificate policy, signing tool, extended and plain key usage, and a
// subjectAltName with the e-mail address when the request data holds one.
class ZtRequestExtensions {
 public:
  // Builds the texts; the e-mail address, when present, must be a usable one
  // (IsUsableEmailAddress), as the request data guarantees.
  explicit ZtRequestExtensions(const ZtCertRequestData& requestData);
  ZtRequestExtensions(const ZtRequestExtensions&) = delete;
  ZtRequestExtensions& operator=(const ZtRequestExtensions&) = delete;

  // Alternating names and values, pointing into this object.
  CK_CHAR_PTR* Texts() { return texts_.data(); }
  // 10 with the subjectAltName, 8 without.
  CK_ULONG Count() const { return count_; }

 private:
  static constexpr std::size_t kValueBufferSize = 256;
  std::array<char, kValueBufferSize> signingToolValue_{};
  std::array<char, kValueBufferSize> emailValue_{};
  std::array<CK_CHAR_PTR, 10> texts_{};
  CK_ULONG count_ = 0;
};

}  // namespace zt

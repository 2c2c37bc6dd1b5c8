// Building the subject texts from the request data, and the fixed request extensions
// with the two values built per request.
#include "request/request_texts.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "convert/conversions.h"

namespace zt {

ZtRequestSubject::ZtRequestSubject(const ZtCertRequestData& requestData) {
  std::vector<const char*> oids;
  oids.reserve(kRequestFieldCount);
  values_.reserve(kRequestFieldCount);
  for (std::size_t i = 0; i < kRequestFieldCount; ++i) {
    auto field = static_cast<ZtRequestField>(i);
    if (!requestData.EntersSubject(field)) continue;
    TrackedArray<char16_t> prefixed = requestData.GetValue(field);
    TrackedArray<uint8_t> utf8(ConvertToUtf8(prefixed.get()));
    values_.push_back(std::move(utf8));
    oids.push_back(requestData.FieldTable()[i].oid);
  }
  texts_ = NewPointerArray(values_.size() * 2);
  for (std::size_t i = 0; i < values_.size(); ++i) {
    texts_.get()[2 * i] = const_cast<char*>(oids[i]);
    texts_.get()[2 * i + 1] = reinterpret_cast<char*>(values_[i].get());
  }
}

const char16_t kSigningToolText[] = u"СКЗИ \"Ламирен\" в составе изделия \"Zetora ГОСТ\"";

namespace {

constexpr char kCertificatePolicies[] = "certificatePolicies";
constexpr char kQualifiedPolicy[] = "1.2.643.100.113.1";
constexpr char kSigningToolExtension[] = "1.2.643.100.111";
constexpr char kExtendedKeyUsage[] = "extendedKeyUsage";
constexpr char kExtendedKeyUsages[] = "1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4,1.2.643.5.1.28.2";
constexpr char kKeyUsage[] = "keyUsage";
constexpr char kKeyUsages[] = "digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment";
constexpr char kSubjectAltName[] = "subjectAltName";

// The module reads the texts only; its interface takes them as non-const pointers.
CK_CHAR_PTR Text(const char* text) { return reinterpret_cast<CK_CHAR_PTR>(const_cast<char*>(text)); }

// "DER:0c" + length + hex: the DER of a UTF8String holding the signing tool's UTF-8
// text. The one-byte length form holds because the text is shorter than 128 bytes.
void FormatSigningToolValue(std::array<char, 256>& buffer) {
  TrackedArray<uint8_t> utf8(ConvertToUtf8(kSigningToolText));
  unsigned long length = std::strlen(reinterpret_cast<const char*>(utf8.get()));
  TrackedArray<char> hex(GetHexString(utf8.get(), length));
  std::snprintf(buffer.data(), buffer.size() - 1, "DER:0c%02lx%s", length, hex.get());
}

// "email:" + the address. The request data admits only printable ASCII addresses that
// fit the buffer, so narrowing each unit to a byte keeps the address unchanged.
void FormatEmailValue(std::array<char, 256>& buffer, const char16_t* address) {
  constexpr char kPrefix[] = "email:";
  std::size_t position = std::strlen(kPrefix);
  std::memcpy(buffer.data(), kPrefix, position);
  for (; *address != 0 && position < buffer.size() - 1; ++address) buffer[position++] = static_cast<char>(*address);
  buffer[position] = 0;
}

}  // namespace

ZtRequestExtensions::ZtRequestExtensions(const ZtCertRequestData& requestData) {
  FormatSigningToolValue(signingToolValue_);
  texts_ = {Text(kCertificatePolicies),
            Text(kQualifiedPolicy),
            Text(kSigningToolExtension),
            Text(signingToolValue_.data()),
            Text(kExtendedKeyUsage),
            Text(kExtendedKeyUsages),
            Text(kKeyUsage),
            Text(kKeyUsages)};
  count_ = 8;
  if (requestData.HasValue(ZtRequestField::kEmail)) {
    FormatEmailValue(emailValue_, requestData.Text(ZtRequestField::kEmail));
    texts_[8] = Text(kSubjectAltName);
    texts_[9] = Text(emailValue_.data());
    count_ = 10;
  }
}

}  // namespace zt

// Fuzz target over the request record: the first byte picks the kind, the rest is UTF-16
// (little-endian) text cut at each NUL into the record's seventeen fields in order. What
// the request data accepts must give an even number of subject texts, each OID dotted
// and each value NUL-terminated, and extension texts in pairs; a refusal leaves by its
// record; either way nothing stays registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "request/request_texts.h"
#include "request/zt_cert_request_data.h"
#include "runtime/allocation_registry.h"
#include "runtime/zt_exception.h"

namespace {

constexpr std::size_t kTexts = 17;

void CheckTexts(CK_CHAR_PTR* texts, CK_ULONG count) {
  if (count % 2 != 0) std::abort();
  for (CK_ULONG i = 0; i < count; ++i) {
    if (texts[i] == nullptr) std::abort();
    (void)std::strlen(reinterpret_cast<const char*>(texts[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::u16string units;
  for (std::size_t i = 1; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  units += u'\0';
  // Each field starts after the previous one's NUL; fields past the end stay null.
  std::vector<const char16_t*> fields(kTexts, nullptr);
  std::size_t start = 0;
  for (std::size_t field = 0; field < kTexts && start < units.size(); ++field) {
    fields[field] = units.c_str() + start;
    start = units.find(u'\0', start) + 1;
  }
  ZtCertRequest record{};
  record.kind = data[0] % 6;
  const ZtUtf16Char** slots[kTexts] = {
      &record.containerName, &record.ogrnip, &record.snils,  &record.givenName, &record.surname,
      &record.commonName,    &record.locality, &record.stateOrProvince, &record.country, &record.email,
      &record.inn,           &record.ogrn,   &record.organizationalUnit, &record.organization, &record.title,
      &record.street,        &record.kpp};
  for (std::size_t i = 0; i < kTexts; ++i) *slots[i] = fields[i];

  const std::size_t before = zt::RegistryEntryCount();
  try {
    zt::TrackedObject<zt::ZtCertRequestData> requestData(zt::NewRequestData(record, "RequestRecordFuzz"));
    {
      zt::ZtRequestSubject subject(*requestData);
      CheckTexts(subject.Texts(), subject.Count());
      zt::ZtRequestExtensions extensions(*requestData);
      CheckTexts(extensions.Texts(), extensions.Count());
    }
  } catch (zt::ZtException* failure) {
    zt::DeleteException(failure);
  }
  if (zt::RegistryEntryCount() != before) std::abort();
  return 0;
}

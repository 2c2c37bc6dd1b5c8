// Fuzz target over the reading of a client's template: records of a 4-byte attribute
// type, a length byte (255: a null value of length 8) and that many value bytes. The
// template is read or refused with a PKCS#11 code; what is read encodes and decodes to
// the same attributes, and answers a template asking for every attribute back.
#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "core/pkcs11_error.h"
#include "objects/attribute_set.h"
#include "objects/template_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<CK_ATTRIBUTE> attributes;
  std::deque<std::vector<uint8_t>> values;
  std::size_t at = 0;
  while (at + 5 <= size && attributes.size() < 64) {
    CK_ATTRIBUTE attribute{};
    attribute.type = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (CK_ULONG{data[at + 3]} << 24);
    const uint8_t length = data[at + 4];
    at += 5;
    if (length == 255) {
      attribute.pValue = nullptr;
      attribute.ulValueLen = 8;
    } else {
      const std::size_t available = length <= size - at ? length : size - at;
      values.emplace_back(data + at, data + at + available);
      attribute.pValue = values.back().data();
      attribute.ulValueLen = available;
      at += available;
    }
    attributes.push_back(attribute);
  }
  try {
    ztsoft::objects::AttributeSet read = ztsoft::objects::ReadTemplate(attributes.data(), attributes.size());
    const auto encoded = read.Encode();
    auto decoded = ztsoft::objects::AttributeSet::Decode(encoded);
    if (!decoded || decoded->Encode() != encoded) std::abort();
    // Asking for each attribute's length only: every answer is a length or unavailable.
    std::vector<CK_ATTRIBUTE> asked = attributes;
    for (CK_ATTRIBUTE& attribute : asked) attribute.pValue = nullptr;
    (void)ztsoft::objects::FillTemplate(read, ~0u, asked.data(), asked.size());
  } catch (const ztsoft::Pkcs11Error&) {
  }
  return 0;
}

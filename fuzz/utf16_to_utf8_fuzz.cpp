// Fuzz target over the UTF-16 to UTF-8 encoder and ConvertToUtf8: any code units, paired
// surrogates or not. The UTF-8 must be well formed, at most three bytes per unit, and the
// tracked copy must equal it and go again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"
#include "runtime/utf8_encoding.h"

namespace {

// The length of the sequence that starts with lead, 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
}

// The code point of the sequence of length bytes at start, or false when a byte after the
// lead is not a continuation byte.
bool DecodeSequence(const std::string& text, std::size_t start, std::size_t length, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[start]);
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[start + k]);
    if ((next & 0xC0) != 0x80) return false;
    point = (point << 6) | (next & 0x3F);
  }
  return true;
}

// Well-formed UTF-8 without surrogates or overlong forms.
bool IsWellFormed(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
    if (length == 0 || i + length > text.size()) return false;
    char32_t point = 0;
    if (!DecodeSequence(text, i, length, point)) return false;
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::string utf8 = zt::EncodeUtf8(units);
  if (!IsWellFormed(utf8) || utf8.size() > 3 * units.size()) std::abort();

  // The tracked conversion reads up to the first NUL.
  const std::size_t before = zt::RegistryEntryCount();
  uint8_t* copy = zt::ConvertToUtf8(units.c_str()).release();
  const std::string expected = zt::EncodeUtf8(std::u16string_view(units.c_str()));
  if (copy == nullptr || std::strcmp(reinterpret_cast<const char*>(copy), expected.c_str()) != 0) std::abort();
  zt::DeleteArray(copy);
  if (zt::RegistryEntryCount() != before) std::abort();
  return 0;
}

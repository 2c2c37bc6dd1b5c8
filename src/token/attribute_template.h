// An attribute template that owns the storage of its values: each value is kept as its
// exact PKCS#11 type (CK_BBOOL one byte, CK_ULONG and CK_OBJECT_CLASS their full size),
// byte strings as copies. Value addresses stay fixed while attributes are added.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace zt {

class AttributeTemplate {
 public:
  AttributeTemplate() = default;
  AttributeTemplate(const AttributeTemplate&) = delete;
  AttributeTemplate& operator=(const AttributeTemplate&) = delete;

  void AddBool(CK_ATTRIBUTE_TYPE type, CK_BBOOL value) { Add(type, &bools_.emplace_back(value), sizeof(CK_BBOOL)); }
  void AddUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) { Add(type, &ulongs_.emplace_back(value), sizeof(CK_ULONG)); }
  void AddBytes(CK_ATTRIBUTE_TYPE type, const void* value, std::size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    std::vector<uint8_t>& stored = byteStrings_.emplace_back(bytes, bytes + length);
    Add(type, stored.empty() ? nullptr : stored.data(), stored.size());
  }
  // The text's bytes without its terminator.
  void AddText(CK_ATTRIBUTE_TYPE type, std::string_view text) { AddBytes(type, text.data(), text.size()); }

  CK_ATTRIBUTE* Attributes() { return attributes_.data(); }
  CK_ULONG Count() const { return static_cast<CK_ULONG>(attributes_.size()); }

 private:
  void Add(CK_ATTRIBUTE_TYPE type, void* value, std::size_t length) {
    attributes_.push_back(CK_ATTRIBUTE{type, value, static_cast<CK_ULONG>(length)});
  }

  std::vector<CK_ATTRIBUTE> attributes_;
  std::deque<CK_BBOOL> bools_;
  std::deque<CK_ULONG> ulongs_;
  std::deque<std::vector<uint8_t>> byteStrings_;
};

}  // namespace zt

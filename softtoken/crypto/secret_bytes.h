// Bytes that hold a secret (a private key, a PIN-derived key, the token key): kept in
// protected memory (out of core dumps, locked where allowed) and wiped when released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/protected_memory.h"

namespace ztsoft::crypto {

void Wipe(void* data, std::size_t size) noexcept;

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  SecretBytes(const uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes& other) = default;
  SecretBytes(SecretBytes&& other) noexcept = default;
  SecretBytes& operator=(SecretBytes&& other) noexcept = default;
  // The allocator wipes every block it gives back.
  ~SecretBytes() = default;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

 private:
  std::vector<uint8_t, ProtectedAllocator<uint8_t>> bytes_;
};

}  // namespace ztsoft::crypto

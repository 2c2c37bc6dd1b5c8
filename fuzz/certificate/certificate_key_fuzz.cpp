// Fuzz target over the way a certificate file reaches the key match: the file's bytes
// (DER, plain base64 or PEM), the base64 fallback, the X.509 decoding and the comparison
// with a fixed 64-byte GOST key value. Nothing may crash, leak or stay registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "convert/certificate_key.h"
#include "runtime/allocation_registry.h"

namespace {

// The key value the seed certificate "match.der" carries: bytes 0x40, 0x41, ... 0x7f.
struct FixedKey {
  uint8_t bytes[64]{};
  FixedKey() {
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(0x40 + i);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const FixedKey key;
  if (size > UINT32_MAX) return 0;
  const std::size_t entriesBefore = zt::RegistryEntryCount();
  {
    zt::TrackedArray<uint8_t> content(zt::NewBytes(size, "fuzz file content"));
    if (size != 0) std::memcpy(content.get(), data, size);
    zt::CertificateBytes certificate = zt::CertificateBytesOfFile(std::move(content), static_cast<uint32_t>(size));
    zt::MatchCertificateKey(certificate.data.get(), certificate.size, key.bytes, sizeof key.bytes, "1.2.643.2.2.19");
  }
  if (zt::RegistryEntryCount() != entriesBefore) std::abort();  // a block stayed registered
  return 0;
}

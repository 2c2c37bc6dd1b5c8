// The parts of a DER X.509 certificate that a standard certificate object repeats as its
// own attributes: the DER of the subject and issuer names and of the serial number INTEGER,
// as pkcs11-tool writes them into CKA_SUBJECT, CKA_ISSUER and CKA_SERIAL_NUMBER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zt {

struct CertificateNames {
  std::vector<uint8_t> subject;
  std::vector<uint8_t> issuer;
  std::vector<uint8_t> serialNumber;
};

// Nothing when the bytes are not one whole DER X.509 certificate.
std::optional<CertificateNames> ReadCertificateNames(const uint8_t* certificate, std::size_t length);

}  // namespace zt

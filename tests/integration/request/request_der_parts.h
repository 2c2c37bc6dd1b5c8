// The three parts of a DER certification request (body, signature algorithm, signature),
// cut out as they are encoded, so that two requests can be compared part by part.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zt::test {

struct RequestParts {
  std::vector<uint8_t> body;  // the CertificationRequestInfo
  std::vector<uint8_t> signatureAlgorithm;
  std::vector<uint8_t> signature;  // the BIT STRING
};

// Nothing when the DER is not one SEQUENCE of exactly three elements.
std::optional<RequestParts> SplitRequest(const std::vector<uint8_t>& der);

}  // namespace zt::test

// The key match check: may this DER certificate be installed in the named container?
// The container must have a private key and no certificate yet, and the certificate
// must name the container key's GOST algorithm and carry its public key value
// (convert/certificate_key.h compares).
#pragma once

#include <cstdint>

#include "token/zt_session.h"

namespace zt {

// 0 when the certificate may be installed; otherwise the reason, not thrown:
// 0x8000025 (no private key, or no public key value), 0x8000028 (the container already
// holds a certificate), 0x8000012 (not a DER X.509 certificate), 0x8000026 (another key).
// Failures of the session operations leave by their own records. The user is logged in.
uint32_t CheckKeyMatch(ZtSession& session, const char* containerName, const uint8_t* certificate, uint32_t length);

}  // namespace zt

// What zt report tells of a certificate beside cert show's fields: its commonName and
// the time left until notAfter, held against the days of --expiring or --within; and the
// dotted text of a DER-encoded OID from the token.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace zt::tool {

inline constexpr int64_t kSecondsPerDay = 86400;

// The days an option such as --within gives (0 to 999999); a UsageError "--OPTION:
// 'VALUE' is not a number of days (0 to 999999)" for anything else.
int64_t DaysOfOption(const char* option, const std::string& value);

// The first commonName of the subject, UTF-8; "" when there is none.
std::string CommonName(X509* certificate);

// Seconds from `now` until notAfter (negative once expired); nullopt for an unreadable time.
std::optional<int64_t> SecondsUntilNotAfter(X509* certificate, std::time_t now);

// "1.2.643.2.2.35.1" for the DER 06 07 2a 85 03 02 02 23 01; "" for anything else.
std::string OidTextOfDer(const std::string& der);

}  // namespace zt::tool

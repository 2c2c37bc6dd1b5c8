// The subject of a request: one RDN per (dotted OID, value) pair, in the given order.
#pragma once

#include "crypto/openssl_handles.h"
#include "csr/certificate_request.h"

namespace ztsoft::csr {

// "NUMERICSTRING:<digits>" gives a NumericString of the digits, as does any value of INNLE
// (1.2.643.100.4), countryName a PrintableString, emailAddress an IA5String, everything
// else a UTF8String (ztcore_subject_encoding.h). Throws RequestInputError for an OID or a
// value that cannot be encoded so.
crypto::X509NamePtr BuildSubjectName(const TextPairs& subject);

}  // namespace ztsoft::csr

// Request generation on a token's session: the DER PKCS#10 request for a container's key
// pair, made by the module's createCSR or by the library's own builder
// (request/library_request.h), as the module's functions and ZTCORE_REQUEST_BUILDER decide.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "request/zt_cert_request_data.h"
#include "runtime/allocation_registry.h"
#include "token/zt_session.h"

namespace zt {

// The DER request for the pair of the public key, in a tracked block; *length is its size
// (0 until it is made). Needs the user logged in (CKR_USER_TYPE_INVALID otherwise); the
// module builds it only when it has both createCSR and freeBuffer and the setting does
// not ask for the library's builder.
TrackedArray<uint8_t> CreateCertificateRequest(ZtSession& session, CK_OBJECT_HANDLE publicKey,
                                               const ZtCertRequestData& requestData, uint32_t* length);

}  // namespace zt

// Requests built by the library instead of the module's createCSR: the same subject and
// extension texts, the public key read from the container's public key object, and the
// signature made on the token by the private key of the pair.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <vector>

namespace zt {

class ZtSession;
class ZtCertRequestData;

// The DER request for the key pair of the public key. Failures leave by a ZtException
// record: the module's code for a refused call, CKR_KEY_HANDLE_INVALID when the pair has
// no private key, LIBR_ codes for what the library could not do.
std::vector<uint8_t> BuildRequestInLibrary(ZtSession& session, CK_OBJECT_HANDLE publicKey,
                                           const ZtCertRequestData& requestData);

}  // namespace zt

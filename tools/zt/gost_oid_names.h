// Names of the GOST OIDs a key carries: the algorithms, the parameter sets and the digests.
#pragma once

#include <string>
#include <string_view>

namespace zt::tool {

// "CryptoPro A", "TC26 512 A", "gost2012-256"...; the OID itself when unknown.
std::string NameOfOid(std::string_view oid);

}  // namespace zt::tool

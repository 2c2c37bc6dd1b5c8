// The table of GOST OID names.
#include "gost_oid_names.h"

#include <algorithm>
#include <array>

namespace zt::tool {
namespace {

struct OidName {
  std::string_view oid;
  std::string_view name;
};

constexpr std::array kOidNames = {
    // The key algorithms by the names of --key-algorithm, as every output of zt spells them.
    OidName{"1.2.643.2.2.19", "gost2001"},
    OidName{"1.2.643.2.2.30.1", "GOST R 34.11-94, CryptoPro parameters"},
    OidName{"1.2.643.2.2.35.1", "CryptoPro A"},
    OidName{"1.2.643.2.2.35.2", "CryptoPro B"},
    OidName{"1.2.643.2.2.35.3", "CryptoPro C"},
    OidName{"1.2.643.2.2.36.0", "CryptoPro XchA"},
    OidName{"1.2.643.2.2.36.1", "CryptoPro XchB"},
    OidName{"1.2.643.7.1.1.1.1", "gost2012-256"},
    OidName{"1.2.643.7.1.1.1.2", "gost2012-512"},
    OidName{"1.2.643.7.1.1.2.2", "GOST R 34.11-2012 (256 bits)"},
    OidName{"1.2.643.7.1.1.2.3", "GOST R 34.11-2012 (512 bits)"},
    OidName{"1.2.643.7.1.2.1.1.1", "TC26 256 A"},
    OidName{"1.2.643.7.1.2.1.1.2", "TC26 256 B"},
    OidName{"1.2.643.7.1.2.1.1.3", "TC26 256 C"},
    OidName{"1.2.643.7.1.2.1.1.4", "TC26 256 D"},
    OidName{"1.2.643.7.1.2.1.2.1", "TC26 512 A"},
    OidName{"1.2.643.7.1.2.1.2.2", "TC26 512 B"},
    OidName{"1.2.643.7.1.2.1.2.3", "TC26 512 C"},
};

}  // namespace

std::string NameOfOid(std::string_view oid) {
  const auto* found = std::ranges::find(kOidNames, oid, &OidName::oid);
  return std::string(found != kOidNames.end() ? found->name : oid);
}

}  // namespace zt::tool

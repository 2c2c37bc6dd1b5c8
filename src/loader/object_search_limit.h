// The most objects one search may deliver, for the library's and zt's search loops. Far
// above what any token holds (hardware tokens keep tens of objects), it ends the search of
// a module that never says "no more" before memory runs out.
#pragma once

#include <p11-kit/pkcs11.h>

namespace zt::loader {

inline constexpr CK_ULONG kMaxObjectsPerSearch = 100000;

}  // namespace zt::loader

// Owning handles for the OpenSSL objects the library's request code uses: std::unique_ptr
// with each type's own free function.
#pragma once

#include <memory>

namespace zt {

template <typename T, void (*Free)(T*)>
struct OpenSslFree {
  void operator()(T* object) const noexcept { Free(object); }
};
template <typename T, void (*Free)(T*)>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree<T, Free>>;

}  // namespace zt

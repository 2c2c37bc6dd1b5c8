// Opening and closing a shared library; the operating-system calls are the platform layer's.
#include "loader/shared_library.h"

#include <utility>

#include "platform/platform.h"

namespace zt::loader {

SharedLibrary SharedLibrary::Open(const std::string& nameOrPath) {
  SharedLibrary opened;
  opened.library_ = platform::LoadLibrary(nameOrPath);
  if (opened.library_ == nullptr) {
    opened.error_ = platform::LastLoadError();
    if (opened.error_.empty()) opened.error_ = "cannot load " + nameOrPath;
  }
  return opened;
}

SharedLibrary::~SharedLibrary() { platform::UnloadLibrary(library_); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)), error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    platform::UnloadLibrary(library_);
    library_ = std::exchange(other.library_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

void* SharedLibrary::Symbol(const char* name) const { return platform::FindSymbol(library_, name); }

void* SharedLibrary::Release() { return std::exchange(library_, nullptr); }

}  // namespace zt::loader

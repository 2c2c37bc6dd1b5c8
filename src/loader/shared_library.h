// A shared library opened through the platform layer, owned by one handle: the library is
// closed when the handle goes, unless it was released to stay loaded for the process.
#pragma once

#include <string>

namespace zt::loader {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  // Opens the library (a path, or a file name for the loader's search); on failure the
  // handle is empty and Error() holds the loader's message.
  static SharedLibrary Open(const std::string& nameOrPath);
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  explicit operator bool() const { return library_ != nullptr; }
  // The address of the exported symbol, or null when it is absent or the handle is empty.
  void* Symbol(const char* name) const;
  // Why Open failed; "" for a library that loaded.
  const std::string& Error() const { return error_; }
  // Gives up ownership without closing: the library stays loaded for the rest of the process.
  void* Release();

 private:
  void* library_ = nullptr;
  std::string error_;
};

}  // namespace zt::loader

// Loading a module and taking its function table in one step.
#include "loader/loaded_module.h"

#include <utility>

#include "loader/function_table.h"

namespace zt::loader {

LoadedModule LoadedModule::Load(const std::string& nameOrPath, const std::string& description) {
  LoadedModule module;
  const std::string& named = description.empty() ? nameOrPath : description;
  SharedLibrary library = SharedLibrary::Open(nameOrPath);
  if (!library) {
    module.error_ = "cannot load " + named + ": " + library.Error();
    return module;
  }
  std::string why;
  module.functions_ = FunctionTableOf(library, &why);
  if (module.functions_ == nullptr) {
    module.error_ = "cannot load " + named + ": it " + why;
    return module;
  }
  module.library_ = std::move(library);
  return module;
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : library_(std::move(other.library_)),
      functions_(std::exchange(other.functions_, nullptr)),
      error_(std::move(other.error_)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  if (this != &other) {
    library_ = std::move(other.library_);
    functions_ = std::exchange(other.functions_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

}  // namespace zt::loader

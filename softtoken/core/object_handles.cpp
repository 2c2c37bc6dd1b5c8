// Object handle table.
#include "core/object_handles.h"

namespace ztsoft::core {

CK_OBJECT_HANDLE ObjectHandles::ForTokenObject(TokenObjectRef ref) {
  auto found = byRef_.find(ref);
  if (found != byRef_.end()) return found->second;
  CK_OBJECT_HANDLE handle = NewHandle();
  byRef_.emplace(ref, handle);
  byHandle_.emplace(handle, ref);
  return handle;
}

std::optional<TokenObjectRef> ObjectHandles::TokenObject(CK_OBJECT_HANDLE handle) const {
  if (handle == lastHandle_ && handle != CK_INVALID_HANDLE) return lastRef_;
  auto found = byHandle_.find(handle);
  if (found == byHandle_.end()) return std::nullopt;
  lastHandle_ = handle;
  lastRef_ = found->second;
  return found->second;
}

void ObjectHandles::Forget(CK_OBJECT_HANDLE handle) {
  if (handle == lastHandle_) lastHandle_ = CK_INVALID_HANDLE;
  auto found = byHandle_.find(handle);
  if (found == byHandle_.end()) return;
  byRef_.erase(found->second);
  byHandle_.erase(found);
}

void ObjectHandles::Clear() {
  lastHandle_ = CK_INVALID_HANDLE;
  byHandle_.clear();
  byRef_.clear();
}

}  // namespace ztsoft::core

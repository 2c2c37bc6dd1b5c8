// Caller memory: zero-filled blocks of the library's heap, tracked in the allocation
// registry like every block of the library, and their release. Neither export needs
// the token or clears the last error code.
#include <mutex>

#include "api/export_lock.h"
#include "runtime/allocation_registry.h"
#include "runtime/catch_clauses.h"
#include "ztcore.h"

extern "C" {

ZTCORE_API void* AllocateMemory(uint32_t size) {
  const zt::ExportLock serialised;
  void* block = nullptr;
  // A size the heap cannot satisfy reaches the catch-all: 0x8000012 and one log line.
  // The caller owns the block from here: it goes back through FreeMemory.
  zt::RunWithCatchClauses([&] { block = zt::NewBytes(size).release(); });
  return block;
}

ZTCORE_API void FreeMemory(void* block) {
  const zt::ExportLock serialised;
  zt::RunWithCatchClauses([&] {
    std::lock_guard lock(zt::RegistryMutex());
    if (block == nullptr) return;
    // Released whether or not the registry holds an entry for it.
    zt::UnregisterBlock(block);
    zt::DeleteArray(block);
  });
}

}  // extern "C"

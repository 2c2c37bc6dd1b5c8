// What runs when the library is loaded and unloaded. The static object below touches
// the allocation registry first, so the registry is built before it and torn down after
// it; its destructor runs LibFinit. Because a module loaded later would have its own
// static objects torn down before that destructor runs at exit, LibFinit is also
// registered to run at exit once the module is initialised; it runs only once.
//
// The teardown at exit (or when libztcore alone is unloaded), in order:
// 1. FinaliseAtExit, registered once C_Initialize succeeded, after the module was loaded,
//    and so run before the module's own static objects go: LibFinit takes the export lock
//    (waiting for an export still running in another thread; needed for correctness, the
//    host is in use there), calls C_Finalize, then DeleteHost tears the host tree down
//    under the registry mutex (slot by slot: token, PIN copies wiped, session logged out
//    and closed; the module's answers are ignored), and logs a refused C_Finalize last.
// 2. At exit only, the module's static objects (its own teardown). The module itself stays
//    loaded: its handle is never closed.
// 3. libztcore's static objects, in reverse order of construction: `lifetime` (LibFinit
//    again, which returns at once after step 1, and does step 1's work for a module that
//    was bound but never initialised), then the registry, which holds by then only blocks
//    a caller never freed.
// The export mutex is never destroyed, so that LibFinit can take it whatever ran before.
#include <cstdlib>

#include "api/process_state.h"
#include "runtime/allocation_registry.h"

namespace zt {
namespace {

void FinaliseAtExit() { LibFinit(); }

class LibraryLifetime {
 public:
  LibraryLifetime() noexcept { RegistryEntryCount(); }
  ~LibraryLifetime() { LibFinit(); }
  LibraryLifetime(const LibraryLifetime&) = delete;
  LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};

LibraryLifetime lifetime;
bool finalisationArmed = false;

}  // namespace

void FinaliseBeforeModuleTeardown() noexcept {
  if (finalisationArmed) return;
  // Registered within this library, it also runs when the library alone is unloaded.
  finalisationArmed = std::atexit(FinaliseAtExit) == 0;
}

}  // namespace zt

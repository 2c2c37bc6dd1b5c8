// The Test export: logs in, reads every object the session of the first slot can see
// and prints each one. It changes nothing on the token and stays logged in afterwards.
// Retrieval failures reach only the last error code; an object that could not be read
// into a final class is skipped. The handle list, each object and its printed texts are
// released once printed, so the registry holds afterwards what it held before.
#include "api/export_frame.h"
#include "objects/object_retrieval.h"
#include "objects/zt_object.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace {

constexpr const char* kLabel = "Test_ZtException";

}  // namespace

extern "C" ZTCORE_API void Test(void) {
  auto work = [](zt::ExportFrame& frame) {
    zt::ZtSession& session = frame.ReachSession();
    frame.LogIn();
    // A failing C_FindObjects only ends the list: what was found is printed.
    zt::TrackedObject<zt::ZtHandleList> handles =
        session.FindObjects(nullptr, 0, zt::ZtSession::SearchFailure::kEndsSearch);
    for (CK_OBJECT_HANDLE handle : *handles) {
      zt::ZtObject* slot = nullptr;
      zt::GetObjectAttributes(session, handle, &slot);
      zt::TrackedObject<zt::ZtObject> object(slot);
      if (object) object->Dump();
    }
  };
  zt::RunTokenExport({kLabel, /*clearsErrorCode=*/false, /*logsOut=*/false}, work);
}

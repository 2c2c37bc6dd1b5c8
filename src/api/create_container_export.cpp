// The CreateContainer export: a new GOST key pair named by the caller, refused when a
// private key already carries the name; a failure removes whatever keys were made.
#include "api/container_keys.h"
#include "api/export_frame.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "ztcore.h"

namespace {

constexpr const char* kLabel = "CreateContainer_WCHAR*_ZtException";

// What the work and the rollback share.
struct ContainerCreation {
  const ZtUtf16Char* containerName = nullptr;
  zt::NewContainerKeys keys{};
};

}  // namespace

extern "C" ZTCORE_API int32_t CreateContainer(const ZtUtf16Char* containerName) {
  ContainerCreation creation{containerName};
  auto work = [&creation](zt::ExportFrame& frame) {
    // An empty name would make keys with an empty CKA_ID that no other export can reach.
    if (creation.containerName == nullptr || creation.containerName[0] == 0) {
      zt::ThrowFailure(LIBR_ARGUMENTS_BAD, kLabel);
    }
    zt::GenerateContainerKeys(frame, creation.containerName, kLabel, creation.keys);
  };
  auto rollback = [&creation](zt::ZtSession& session) { zt::RemoveContainerKeys(session, creation.keys); };
  return zt::RunTokenExport({kLabel, /*clearsErrorCode=*/true}, work, rollback);
}

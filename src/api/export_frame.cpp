// The common frame of the token exports: everything but the export's own work.
#include "api/export_frame.h"

#include "api/export_lock.h"
#include "api/process_state.h"
#include "runtime/catch_clauses.h"
#include "runtime/error_codes.h"

namespace zt {
namespace {

constexpr const char* kReachSessionLabel = "ExportFrame::ReachSession_ZtException";

}  // namespace

ZtSession& ExportFrame::ReachSession() {
  if (session_ == nullptr) {
    ZtHost* host = Host();
    if (host == nullptr || host->GetSlots().empty()) ThrowFailure(LIBR_NOT_INITIALIZED, kReachSessionLabel);
    token_ = &host->GetSlots().front()->GetToken();
    session_ = &token_->GetSession();
  }
  return *session_;
}

ZtToken& ExportFrame::ReachToken() {
  ReachSession();
  return *token_;
}

void ExportFrame::LogIn() { ReachSession().SetMode(CKU_USER); }

int32_t RunTokenExport(const ExportFrameSettings& settings, FunctionRef<void(ExportFrame&)> work,
                       FunctionRef<void(ZtSession&)> cleanUpAfterFailure) noexcept {
  const ExportLock serialised;
  if (settings.clearsErrorCode) SetLastErrorCode(0);
  ExportFrame frame;
  bool succeeded = RunWithCatchClauses([&] {
    if (!ModuleFlag() || Host() == nullptr) ThrowFailure(LIBR_NOT_INITIALIZED, settings.label);
    work(frame);
    if (settings.logsOut && frame.SessionReached()) frame.Session()->LogOut();
  });
  // Only a failed export cleans up: an old code kept by an export that does not clear it
  // must never undo a success.
  if (!succeeded && LastErrorCode() != 0 && frame.SessionReached() && cleanUpAfterFailure) {
    RunWithCatchClauses([&] { cleanUpAfterFailure(*frame.Session()); });
  }
  return succeeded ? 1 : 0;
}

}  // namespace zt

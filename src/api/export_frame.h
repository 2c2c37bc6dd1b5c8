// The common frame of the exports that work on the token: initialisation check,
// reaching the first slot's session, log-in, the export's own work, log-out, the
// catch clauses and an optional clean-up after a failure. Each export supplies only
// its settings, its work and its clean-up.
#pragma once

#include <cstdint>

#include "runtime/function_ref.h"
#include "token/zt_session.h"
#include "token/zt_token.h"

namespace zt {

struct ExportFrameSettings {
  const char* label = nullptr;   // label of the export's own failures (initialisation check included)
  bool clearsErrorCode = false;  // set the last error code to 0 on entry
  bool logsOut = true;           // log out after the work (Test stays logged in)
};

// Handed to the work: it reaches the session and logs in at the points where the
// export's own steps put them.
class ExportFrame {
 public:
  ZtSession& ReachSession();  // host, first slot, its token, its session
  ZtToken& ReachToken();      // the token of that session
  void LogIn();               // SetMode(CKU_USER) on the reached session
  bool SessionReached() const { return session_ != nullptr; }
  ZtSession* Session() const { return session_; }

 private:
  ZtToken* token_ = nullptr;
  ZtSession* session_ = nullptr;
};

// Runs the frame; 1 on success, 0 on failure. The clean-up runs after the catch clauses
// when the last error code is not 0 and the session was reached; its own failures are
// logged and released there and do not leave the export. Work and clean-up are taken by
// reference (FunctionRef), so handing them over cannot allocate or throw.
int32_t RunTokenExport(const ExportFrameSettings& settings, FunctionRef<void(ExportFrame&)> work,
                       FunctionRef<void(ZtSession&)> cleanUpAfterFailure = {}) noexcept;

}  // namespace zt

// The common frame of the exports that work on the token: initialisation check,
// reaching the first slot's session, log-in, the export's own work, log-out, the
// catch clauses and an optional clean-up after a failure. Each export supplies only
// its settings, its work and its clean-up.
//
// Where the last error code is decided (one code for the process, runtime/error_codes.h):
//
//   who                                    | what it does to the code
//   ---------------------------------------+----------------------------------------------------------
//   Init, CreateContainer,                 | sets 0 on entry (init_export.cpp; `clearsErrorCode` below)
//     CreateCertificateRequest,            |
//     SetCertificateToContainer            |
//   GetCertificate, CreateRequest, Test,   | keeps it on entry: an earlier failure's code stays until
//     the memory and error exports         |   one of the rows below overwrites it
//   ThrowFailure, at every failure site    | sets the failure's code at the throw, before any catch;
//     (runtime/zt_exception.cpp)           |   the latest throw wins
//   the catch clauses                      | sets 0x8000012 for anything but a failure record
//     (runtime/catch_clauses.h)            |   (std::bad_alloc)
//   CheckHost (process_state.cpp)          | sets LIBR_TOKEN_NOT_DETECTED for anything but a record
//   object retrieval's NoteFailure         | sets the module's code for a read it recovers from, with
//     (objects/object_retrieval.cpp)       |   nothing logged; Test succeeds and keeps that code
//   the export's clean-up                  | runs only when the work failed with a code other than 0
//     (RunTokenExport below)               |   after the session was reached; its own failure
//                                          |   replaces the export's code
//   the removal of a certificate left      | none: LastErrorCodeKeeper puts the creation's code back,
//     behind (certificate_exports.cpp)     |   so the creation's failure is the one that leaves
//   GetErrorCode (error_exports.cpp)       | reads it, without the export lock (the code is atomic)
//
// Log-in: the work logs in where its steps say (ExportFrame::LogIn). The frame logs out
// only after work that succeeded, so a failed export stays logged in: its clean-up runs as
// the user, and the next export's log-in finds the session logged in already (SetMode
// does nothing then). Test (`logsOut` false) stays logged in after success too. The
// session logs out when it closes, at the next Init or at unload.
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

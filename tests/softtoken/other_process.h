// Another process on the same store: a forked child that runs a body against a module of
// its own (a copy of the library, so it does not share this process's module state) and
// reports whether the body succeeded.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "softtoken_fixture.h"

namespace zt::test {

// Runs body in a child process with the module at path (by default the one under test);
// Succeeded() tells whether it exited with 0. A child given the module under test shares
// this process's loaded (and initialised) module; give it a ModuleCopy to have a module
// of its own, as a separate program would.
template <typename Body>
pid_t Spawn(Body body, const std::string& path = SoftTokenPath()) {
  pid_t child = fork();
  if (child == 0) {
    int status = 1;
    {
      Pkcs11Module module(path);
      if (module.Loaded()) status = body(module.Functions()) ? 0 : 1;
    }
    _exit(status);
  }
  return child;
}

inline bool Succeeded(pid_t child) {
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of the module under test in the store's folder.
inline std::string ModuleCopy(const FreshTokenStore& store) {
  std::string copy = store.File("libztpkcs11-copy.so");
  WriteFile(copy, ReadFile(SoftTokenPath()));
  return copy;
}

// Opens a session on slot 0 and logs the user in.
inline bool OpenAndLogIn(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE* session) {
  std::string pin = kDefaultUserPin;
  return f->C_Initialize(nullptr) == CKR_OK &&
         f->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, session) == CKR_OK &&
         f->C_Login(*session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()) == CKR_OK;
}

// The one object with the label, or CK_INVALID_HANDLE.
inline CK_OBJECT_HANDLE FindByLabel(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const std::string& label) {
  Template criteria;
  criteria.Text(CKA_LABEL, label);
  CK_OBJECT_HANDLE handles[2] = {CK_INVALID_HANDLE, CK_INVALID_HANDLE};
  CK_ULONG count = 0;
  bool found = f->C_FindObjectsInit(session, criteria.data(), criteria.size()) == CKR_OK &&
               f->C_FindObjects(session, handles, 2, &count) == CKR_OK;
  f->C_FindObjectsFinal(session);
  return found && count == 1 ? handles[0] : CK_INVALID_HANDLE;
}

}  // namespace zt::test

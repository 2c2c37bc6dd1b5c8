// The library's process-wide initialisation state (the module flag and the one host)
// and the internal steps that change it: LibInit, CheckHost, LibFinit, NewHost and
// DeleteHost. Exports reach it one at a time (export_lock.h).
#pragma once

#include <cstdint>

#include "token/zt_host.h"

namespace zt {

// True once C_Initialize succeeded; never cleared.
bool ModuleFlag();
// The current host, or null.
ZtHost* Host();

// Binds and initialises the module once, then replaces the host; 1 when both hold afterwards.
int32_t LibInit(const char16_t* userPin) noexcept;
// Destroys any host and builds a new one from the PIN (null: the default user PIN).
ZtHost* CheckHost(const char16_t* userPin);
// At unload: C_Finalize (when a module was bound), then DeleteHost. Runs once.
void LibFinit() noexcept;

// Tracked creation of a host under "LibInit_CheckHost".
TrackedObject<ZtHost> NewHost(const char* userPin, const char* soPin);
// Tracked release of the host, which tears down its whole tree; no host, nothing done.
void DeleteHost() noexcept;

// Makes LibFinit run at process exit before the module's own static objects are torn
// down; called once the module is initialised (library_lifetime.cpp).
void FinaliseBeforeModuleTeardown() noexcept;

}  // namespace zt

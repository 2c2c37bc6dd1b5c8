// The few operating-system calls the library makes, kept in one place so that
// another platform needs only this folder replaced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zt::platform {

struct LocalDateTime {
  int year, month, day, hour, minute, second;
};
LocalDateTime CurrentLocalTime();

// Fills the buffer from the system's random source; throws std::runtime_error if it cannot.
void FillRandom(void* buffer, std::size_t size);
// A fresh random (version 4) GUID as its 16 bytes.
std::array<uint8_t, 16> NewGuid();

// Dynamic loading. A handle is null when loading failed; LastLoadError() says why.
void* LoadLibrary(const std::string& nameOrPath);
void* FindSymbol(void* library, const char* name);
void UnloadLibrary(void* library);
std::string LastLoadError();
// The directory (with trailing separator) of the shared object holding this code, or "".
std::string DirectoryOfThisLibrary();

// Memory for secrets (PIN copies): a zero-filled block of at least size bytes on pages of
// its own, left out of core dumps and locked in RAM where the limit allows; std::bad_alloc
// when none can be had. ReleaseProtected wipes the block and gives it back (size as asked).
void* AllocateProtected(std::size_t size);
void ReleaseProtected(void* block, std::size_t size) noexcept;

// A folder of this user's own for small runtime files: $XDG_RUNTIME_DIR/ztcore when
// XDG_RUNTIME_DIR names a folder of the user's that no one else may write, otherwise
// /tmp/ztcore-<uid>; made with mode 0700 when missing. "" when neither can be had safely
// (not a folder, a symbolic link, someone else's, or writable by others). It depends on
// the environment: not for locks that every process of the user must share.
std::string PrivateRuntimeDirectory();

// The folder of the user's locks, the same for every process of the effective user
// whatever its environment: <home>/.cache/ztcore, with the home from the password database
// (not HOME); when that cannot be used safely, /tmp/ztcore-<uid>. Folders are made with
// mode 0700 when missing. "" when neither is safe (a symbolic link, someone else's, or
// writable by others: a folder another user planted is never used).
std::string UserLockDirectory();
// <home>/.cache/ztcore for the given home, made when missing; "" when the home is not an
// absolute folder writable by its owner alone (the user or root), or .cache or ztcore in
// it are not the user's private folders.
std::string LockDirectoryInHome(const std::string& home);

// An advisory lock on a file, exclusive among processes and among separate holders in
// one process; released by ReleaseFileLock or when the process ends. The file is made
// with mode 0644 (every user of a shared folder can take the lock), opened for reading
// where it cannot be written, never followed through a symbolic link, and must be a
// regular file. -1 when it cannot be locked.
int LockFileExclusively(const std::string& path);
void ReleaseFileLock(int lock) noexcept;

// The value of an environment setting, or "" when it is not set.
std::string EnvironmentSetting(const char* name);

}  // namespace zt::platform

// What one offline guess of a PIN costs against a copy of a store: a wrong PIN tried
// against a PIN record of the earlier form (PBKDF2-HMAC-SHA256, 60,000 rounds) and of the
// current one (Argon2id, 64 MiB), by the code the token itself opens records with.
// Besides the time, each benchmark reports the memory one guess takes: the peak resident
// size of a child process that makes one guess, less that of a child that makes none.
//
// Next to them, what the token's own user pays: C_Login through the module on a fresh
// token, first in a process (the derivation) and again in the same process after a
// C_Logout (recognised by the cache of verified PINs, without the derivation).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_store.h"
#include "core/pin_vault.h"
#include "pkcs11_module.h"

namespace ztbench {
namespace {

using ztsoft::core::Bytes;
using ztsoft::core::PinRole;

const Bytes kRightPin = {'4', '1', '7', '0', '3', '5', '2', '9', '6', '8'};
const Bytes kWrongPin = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};

Bytes RecordOf(bool earlierForm) {
  const ztsoft::crypto::SecretBytes tokenKey = ztsoft::core::NewTokenKey();
  return earlierForm ? ztsoft::core::WrapTokenKeyInEarlierForm(tokenKey, kRightPin, PinRole::User)
                     : ztsoft::core::WrapTokenKey(tokenKey, kRightPin, PinRole::User);
}

// The peak resident size (KiB) of a child that makes one guess, or none.
long ChildPeakKiB(const Bytes& record, bool guess) {
  const pid_t child = fork();
  if (child == 0) {
    if (guess && ztsoft::core::UnwrapTokenKey(record, kWrongPin, PinRole::User)) _exit(1);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void GuessOnce(benchmark::State& state, bool earlierForm) {
  const Bytes record = RecordOf(earlierForm);
  for ([[maybe_unused]] auto _ : state) {
    auto key = ztsoft::core::UnwrapTokenKey(record, kWrongPin, PinRole::User);
    if (key) state.SkipWithError("a wrong PIN opened the record");
    benchmark::DoNotOptimize(key);
  }
  const long idle = ChildPeakKiB(record, false);
  const long guessing = ChildPeakKiB(record, true);
  state.counters["guess_MiB"] = idle < 0 || guessing < 0 ? -1.0 : static_cast<double>(guessing - idle) / 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(guessing) / 1024.0;
}

void BM_GuessEarlierRecordPbkdf2(benchmark::State& state) { GuessOnce(state, true); }
void BM_GuessCurrentRecordArgon2id(benchmark::State& state) { GuessOnce(state, false); }

BENCHMARK(BM_GuessEarlierRecordPbkdf2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuessCurrentRecordArgon2id)->Unit(benchmark::kMillisecond)->UseRealTime();

// A store with one token of the default PINs, made once for the login benchmarks.
class LoginStore {
 public:
  LoginStore() : directory_(PrepareBenchStore(ZT_SOFTTOKEN_PATH)) {
    Pkcs11Module module(ZT_SOFTTOKEN_PATH);
    slot_ = module.InitialiseToken("bench", ZT_DEFAULT_SO_PIN, ZT_DEFAULT_USER_PIN);
  }
  ~LoginStore() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  LoginStore(const LoginStore&) = delete;
  LoginStore& operator=(const LoginStore&) = delete;
  CK_SLOT_ID Slot() const { return slot_; }

 private:
  std::string directory_;
  CK_SLOT_ID slot_ = 0;
};

LoginStore& Store() {
  static LoginStore store;
  return store;
}

CK_RV LogIn(const Pkcs11Module& module, CK_SESSION_HANDLE session) {
  std::string pin = ZT_DEFAULT_USER_PIN;
  return module->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
}

CK_SESSION_HANDLE OpenSession(const Pkcs11Module& module) {
  CK_SESSION_HANDLE session = 0;
  Check(module->C_OpenSession(Store().Slot(), CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
        "C_OpenSession");
  return session;
}

// The module initialised afresh (C_Finalize forgets verified PINs), then the login.
void BM_FirstLoginInAProcess(benchmark::State& state) {
  Store();
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    {
      Pkcs11Module module(ZT_SOFTTOKEN_PATH);
      const CK_SESSION_HANDLE session = OpenSession(module);
      state.ResumeTiming();
      Check(LogIn(module, session), "C_Login");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

// Logged in once before the timing; each round logs out and in again with the same PIN.
void BM_LaterLoginInTheSameProcess(benchmark::State& state) {
  Store();
  Pkcs11Module module(ZT_SOFTTOKEN_PATH);
  const CK_SESSION_HANDLE session = OpenSession(module);
  Check(LogIn(module, session), "C_Login");
  for ([[maybe_unused]] auto _ : state) {
    Check(module->C_Logout(session), "C_Logout");
    Check(LogIn(module, session), "C_Login");
  }
}

BENCHMARK(BM_FirstLoginInAProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaterLoginInTheSameProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ztbench

BENCHMARK_MAIN();

// What one offline guess of a PIN costs against a copy of a store: a wrong PIN tried
// against a PIN record of the earlier form (PBKDF2-HMAC-SHA256, 60,000 rounds) and of the
// current one (Argon2id, 64 MiB), by the code the token itself opens records with.
// Besides the time, each benchmark reports the memory one guess takes: the peak resident
// size of a child process that makes one guess, less that of a child that makes none.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/pin_vault.h"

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
  for (auto _ : state) {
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

}  // namespace
}  // namespace ztbench

BENCHMARK_MAIN();

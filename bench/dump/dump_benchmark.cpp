// Test on a growing token: one fresh temporary store, filled with data objects up to each
// size before its measurement (outside the timed loop), standard output sent to /dev/null
// while Test runs. The per_object counter is the time of one Test divided by the objects.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <p11-kit/pkcs11.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_store.h"
#include "pkcs11_module.h"
#include "ztcore.h"

namespace {

// The store, the library initialised on it, and how many objects it holds so far.
class GrowingToken {
 public:
  GrowingToken() : directory_(ztbench::PrepareBenchStore(ZT_SOFTTOKEN_PATH)) {
    InitialiseToken();
    if (Init(nullptr) != 1) throw std::runtime_error("Init failed");
    functions_ = ztbench::FunctionListOf(ZT_SOFTTOKEN_PATH);  // the instance libztcore initialised
    WithoutOutput([] { Test(); });                            // logs in; the session stays logged in
    ztbench::Check(functions_->C_OpenSession(slot_, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session_),
                   "C_OpenSession");
  }
  ~GrowingToken() {
    if (session_ != CK_INVALID_HANDLE) functions_->C_CloseSession(session_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  void GrowTo(std::size_t count) {
    for (; objects_ < count; ++objects_) AddDataObject(objects_);
  }

  template <typename Body>
  static void WithoutOutput(Body&& body) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }

 private:
  // C_InitToken and C_InitPIN on the free slot with the default PINs, through a module
  // instance of its own that is finalised again before the library binds the module.
  void InitialiseToken() {
    ztbench::Pkcs11Module module(ZT_SOFTTOKEN_PATH);
    slot_ = module.InitialiseToken("bench", ZT_DEFAULT_SO_PIN, ZT_DEFAULT_USER_PIN);
  }

  void AddDataObject(std::size_t number) {
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    std::string label = "object " + std::to_string(number);
    char application[] = "bench";
    unsigned char value[64] = {};
    CK_ATTRIBUTE attributes[] = {
        {CKA_CLASS, &dataClass, sizeof dataClass}, {CKA_TOKEN, &yes, sizeof yes},     {CKA_PRIVATE, &no, sizeof no},
        {CKA_LABEL, label.data(), label.size()},   {CKA_APPLICATION, application, 5}, {CKA_VALUE, value, sizeof value},
    };
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    ztbench::Check(functions_->C_CreateObject(session_, attributes, std::size(attributes), &handle), "C_CreateObject");
  }

  std::string directory_;
  CK_FUNCTION_LIST* functions_ = nullptr;
  CK_SLOT_ID slot_ = 0;
  CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
  std::size_t objects_ = 0;
};

GrowingToken& Token() {
  static GrowingToken token;
  return token;
}

void BM_TestExport(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  Token().GrowTo(objects);
  for ([[maybe_unused]] auto _ : state) GrowingToken::WithoutOutput([] { Test(); });
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TestExport)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

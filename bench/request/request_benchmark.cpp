// CreateRequest on one fresh temporary store: a container per key algorithm is made once
// (outside the timed loop), then each iteration writes a request for it, built by the
// module's createCSR (builder 0) or by the library with the token signing (builder 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_store.h"
#include "pkcs11_module.h"
#include "ztcore.h"

namespace {

constexpr const char* kAlgorithms[] = {"gost2001", "gost2012-256", "gost2012-512"};
constexpr const char16_t* kContainers[] = {u"k2001", u"k2012-256", u"k2012-512"};
constexpr const char* kBuilders[] = {"module", "library"};

class RequestStore {
 public:
  RequestStore() : directory_(ztbench::PrepareBenchStore(ZT_SOFTTOKEN_PATH)) {
    {
      ztbench::Pkcs11Module module(ZT_SOFTTOKEN_PATH);
      module.InitialiseToken("bench", ZT_DEFAULT_SO_PIN, ZT_DEFAULT_USER_PIN);
    }
    if (Init(nullptr) != 1) throw std::runtime_error("Init failed");
    for (std::size_t i = 0; i < std::size(kAlgorithms); ++i) {
      setenv("ZTCORE_KEY_ALGORITHM", kAlgorithms[i], 1);
      if (CreateContainer(kContainers[i]) != 1) throw std::runtime_error("CreateContainer failed");
    }
    unsetenv("ZTCORE_KEY_ALGORITHM");
    const std::string path = directory_ + "/request.csr";
    output_.assign(path.begin(), path.end());
  }
  ~RequestStore() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  RequestStore(const RequestStore&) = delete;
  RequestStore& operator=(const RequestStore&) = delete;

  const char16_t* Output() const { return output_.c_str(); }

 private:
  std::string directory_;
  std::u16string output_;
};

RequestStore& Store() {
  static RequestStore store;
  return store;
}

void BM_CreateRequest(benchmark::State& state) {
  const auto algorithm = static_cast<std::size_t>(state.range(0));
  const auto builder = static_cast<std::size_t>(state.range(1));
  const char16_t* output = Store().Output();
  setenv("ZTCORE_REQUEST_BUILDER", kBuilders[builder], 1);
  ZtCertRequest record{};
  record.kind = 3;
  record.containerName = kContainers[algorithm];
  record.surname = u"Иванов";
  record.givenName = u"Иван Иванович";
  record.commonName = u"Иванов Иван Иванович";
  record.snils = u"11223344595";
  record.country = u"RU";
  for ([[maybe_unused]] auto _ : state) {
    if (CreateRequest(&record, output) != 1) state.SkipWithError("CreateRequest failed");
  }
  state.SetLabel(std::string(kAlgorithms[algorithm]) + ", " + kBuilders[builder]);
}
BENCHMARK(BM_CreateRequest)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

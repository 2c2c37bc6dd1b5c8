// The exports in one process, each split into the module's work and libztcore's own: the
// software token sits behind libzttiming (ZTCORE_MODULE), which totals the time spent in
// the module. The first export of the process (which logs in for the first time) is shown
// apart; then every export runs REPEATS times, in turn, and prints its median wall time,
// module time, their ratio and libztcore's own share of the wall time, and the same share
// of the processor time (which leaves out waits for the disk, such as creating a file).
//   bench_exports REPEATS CERT_DIR   (CERT_DIR/cert-N.der is issued for container cert-N)
//   bench_exports fill COUNT         (COUNT containers; the first ten and the last ten timed)
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ztcore.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

// A total of the timing proxy (ZTCORE_MODULE) by name.
int64_t ProxyTotal(const char* name) {
  const char* proxy = std::getenv("ZTCORE_MODULE");
  void* library = proxy != nullptr ? dlopen(proxy, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  auto* total = library != nullptr ? reinterpret_cast<int64_t (*)()>(dlsym(library, name)) : nullptr;
  if (total == nullptr) throw std::runtime_error("ZTCORE_MODULE is not the timing proxy libzttiming");
  return total();
}

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Sample {
  double wallMs;
  double moduleMs;
  double cpuMs;
  double moduleCpuMs;
};

// One export call; throws when it fails.
Sample Measure(const char* name, const std::function<int32_t()>& call) {
  const int64_t moduleBefore = ProxyTotal("zttiming_module_nanoseconds");
  const int64_t moduleCpuBefore = ProxyTotal("zttiming_module_cpu_nanoseconds");
  const double cpuBefore = ProcessCpuMs();
  const auto start = Clock::now();
  const int32_t result = call();
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpu = ProcessCpuMs() - cpuBefore;
  const double module = static_cast<double>(ProxyTotal("zttiming_module_nanoseconds") - moduleBefore) / 1e6;
  const double moduleCpu = static_cast<double>(ProxyTotal("zttiming_module_cpu_nanoseconds") - moduleCpuBefore) / 1e6;
  if (result != 1) throw std::runtime_error(std::string(name) + " failed with 0x" + std::to_string(GetErrorCode()));
  return {wall, module, cpu, moduleCpu};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Report(const char* name, const std::vector<Sample>& samples) {
  std::vector<double> wall;
  std::vector<double> module;
  std::vector<double> ratio;
  std::vector<double> share;
  std::vector<double> cpuShare;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wallMs);
    module.push_back(sample.moduleMs);
    ratio.push_back(sample.moduleMs > 0 ? sample.wallMs / sample.moduleMs : 0);
    share.push_back(sample.wallMs > 0 ? 100 * (sample.wallMs - sample.moduleMs) / sample.wallMs : 0);
    cpuShare.push_back(sample.cpuMs > 0 ? 100 * (sample.cpuMs - sample.moduleCpuMs) / sample.cpuMs : 0);
  }
  std::printf("%-34s %9.3f %9.3f %8.2f %8.1f%% %8.1f%%\n", name, Median(wall), Median(module), Median(ratio),
              Median(share), Median(cpuShare));
}

// Runs body with standard output sent to /dev/null (Test prints the dump there).
int32_t WithoutOutput(const std::function<int32_t()>& body) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  const int32_t result = body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return result;
}

struct PersonRequest {
  explicit PersonRequest(const std::string& container)
      : name(Wide(container)), surname(u"Ivanov"), given(u"Ivan"), common(u"Ivan Ivanov"), snils(u"12345678901") {
    request.kind = ZT_REQUEST_PERSON;
    request.containerName = name.c_str();
    request.surname = surname.c_str();
    request.givenName = given.c_str();
    request.commonName = common.c_str();
    request.snils = snils.c_str();
  }
  std::u16string name, surname, given, common, snils;
  ZtCertRequest request{};
};

void RunExports(int repeats, const std::string& certificates) {
  std::printf("%-34s %9s %9s %8s %9s %9s\n", "export", "wall ms", "module ms", "wall/mod", "own share", "own cpu");
  Report("CreateContainer, first (logs in)",
         {Measure("CreateContainer", [] { return CreateContainer(Wide("bench-first").c_str()); })});
  std::vector<Sample> create;
  std::vector<Sample> request;
  std::vector<Sample> newRequest;
  std::vector<Sample> install;
  std::vector<Sample> get;
  std::vector<Sample> test;
  for (int i = 1; i <= repeats; ++i) {
    const std::string n = std::to_string(i);
    // A new file each time, as a caller's output would be (rewriting one file in place
    // makes the file system flush it on close).
    const std::string outName = "bench-out-" + n + ".tmp";
    const std::u16string out = Wide(outName);
    create.push_back(Measure("CreateContainer", [&] { return CreateContainer(Wide("bench-c-" + n).c_str()); }));
    PersonRequest existing("bench-c-" + n);
    request.push_back(Measure("CreateRequest", [&] { return CreateRequest(&existing.request, out.c_str()); }));
    PersonRequest fresh("bench-r-" + n);
    newRequest.push_back(
        Measure("CreateCertificateRequest", [&] { return CreateCertificateRequest(&fresh.request, out.c_str()); }));
    const std::u16string certified = Wide("cert-" + n);
    const std::u16string certificate = Wide(std::string(certificates).append("/cert-").append(n).append(".der"));
    install.push_back(Measure("SetCertificateToContainer",
                              [&] { return SetCertificateToContainer(certificate.c_str(), certified.c_str()); }));
    get.push_back(Measure("GetCertificate", [&] { return GetCertificate(certified.c_str(), out.c_str()); }));
    // Test returns nothing: a failed attribute read inside it is part of its output.
    test.push_back(Measure("Test", [] {
      return WithoutOutput([] {
        Test();
        return 1;
      });
    }));
    unlink(outName.c_str());
  }
  Report("CreateContainer", create);
  Report("CreateRequest", request);
  Report("CreateCertificateRequest", newRequest);
  Report("SetCertificateToContainer", install);
  Report("GetCertificate", get);
  Report("Test", test);
}

void Fill(long count) {
  std::vector<double> first;
  std::vector<double> last;
  std::vector<double> firstCpu;
  std::vector<double> lastCpu;
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    const Sample sample =
        Measure("CreateContainer", [&] { return CreateContainer(Wide("fill-" + std::to_string(i)).c_str()); });
    // The very first one logs in; the ten after it stand for a token of ten containers.
    if (i >= 1 && i <= 10) {
      first.push_back(sample.wallMs);
      firstCpu.push_back(sample.cpuMs);
    }
    if (i >= count - 10) {
      last.push_back(sample.wallMs);
      lastCpu.push_back(sample.cpuMs);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("fill %ld containers: %.2f s; CreateContainer at 10: %.3f ms, at %ld: %.3f ms, ratio %.2f\n", count,
              seconds, Median(first), count, Median(last), Median(last) / Median(first));
  std::printf("  processor time (no waits for the disk): at 10: %.3f ms, at %ld: %.3f ms, ratio %.2f\n",
              Median(firstCpu), count, Median(lastCpu), Median(lastCpu) / Median(firstCpu));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPEATS CERT_DIR | fill COUNT\n", argv[0]);
    return 2;
  }
  try {
    if (Init(nullptr) != 1) throw std::runtime_error("Init failed with 0x" + std::to_string(GetErrorCode()));
    if (std::strcmp(argv[1], "fill") == 0) {
      Fill(std::strtol(argv[2], nullptr, 10));
    } else {
      RunExports(static_cast<int>(std::strtol(argv[1], nullptr, 10)), argv[2]);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_exports: %s\n", error.what());
    return 1;
  }
}

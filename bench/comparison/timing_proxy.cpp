// libzttiming: a PKCS#11 proxy for the export benchmark. It forwards every call to the
// module named by ZTTIMING_MODULE and adds the wall time spent in it to one process-wide
// total, so that the benchmark can split an export's time into the module's work and
// libztcore's own; the processor time of the calling thread spent in it likewise. It
// exports its function table, every function of it by name as the software token does,
// the software token's two vendor functions, and the two totals.
#include <p11-kit/pkcs11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "loader/loaded_module.h"
#include "pkcs11_function_names.h"
#include "ztpkcs11_vendor.h"

#define ZT_TIMING_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int64_t> gModuleNanoseconds{0};
std::atomic<int64_t> gModuleCpuNanoseconds{0};

int64_t ThreadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

struct RealModule {
  CK_FUNCTION_LIST* functions = nullptr;
  ZtCreateCsrFunction createCsr = nullptr;
  ZtFreeBufferFunction freeBuffer = nullptr;
};

// Loaded on first use and kept for the life of the process.
const RealModule& Real() {
  static const RealModule real = [] {
    RealModule loaded;
    const char* path = std::getenv("ZTTIMING_MODULE");
    if (path == nullptr) return loaded;
    auto module = zt::loader::LoadedModule::Load(path);
    if (!module) return loaded;
    loaded.functions = module.Functions();
    loaded.createCsr = reinterpret_cast<ZtCreateCsrFunction>(module.Symbol("createCSR"));
    loaded.freeBuffer = reinterpret_cast<ZtFreeBufferFunction>(module.Symbol("freeBuffer"));
    module.KeepLoaded();
    return loaded;
  }();
  return real;
}

// Times one forwarded call.
template <typename Call>
auto Timed(Call&& call) {
  const int64_t cpuStart = ThreadCpuNanoseconds();
  const auto start = std::chrono::steady_clock::now();
  auto result = call();
  const auto spent = std::chrono::steady_clock::now() - start;
  gModuleCpuNanoseconds += ThreadCpuNanoseconds() - cpuStart;
  gModuleNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
  return result;
}

template <typename Signature, Signature CK_FUNCTION_LIST::*Member>
struct Forward;

template <typename... Args, CK_RV (*CK_FUNCTION_LIST::*Member)(Args...)>
struct Forward<CK_RV (*)(Args...), Member> {
  static CK_RV Call(Args... args) {
    CK_FUNCTION_LIST* real = Real().functions;
    if (real == nullptr) return CKR_GENERAL_ERROR;
    return Timed([&] { return (real->*Member)(args...); });
  }
};

CK_RV GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);

CK_FUNCTION_LIST MakeTable() {
  CK_FUNCTION_LIST table{};
  table.version = {2, 40};
#define ZT_FORWARD(name, ...) table.name = &Forward<decltype(CK_FUNCTION_LIST::name), &CK_FUNCTION_LIST::name>::Call;
  ZT_PKCS11_FUNCTIONS(ZT_FORWARD)
#undef ZT_FORWARD
  table.C_GetFunctionList = &GetFunctionList;
  return table;
}

CK_FUNCTION_LIST gTable = MakeTable();

CK_RV GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  *list = &gTable;
  return CKR_OK;
}

}  // namespace

// Every function by name, each the table's entry (C_GetFunctionList gives the table).
// NOLINTBEGIN(cppcoreguidelines-macro-usage): one definition per function of the list
#define ZT_BY_NAME(name, parameters, arguments) \
  ZT_TIMING_EXPORT CK_RV name parameters { return gTable.name arguments; }
ZT_PKCS11_FUNCTIONS(ZT_BY_NAME)
#undef ZT_BY_NAME
// NOLINTEND(cppcoreguidelines-macro-usage)

ZT_TIMING_EXPORT CK_RV createCSR(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE publicKey, CK_CHAR_PTR* subject,
                                 CK_ULONG subjectCount, CK_BYTE_PTR* request, CK_ULONG_PTR requestLength,
                                 CK_ULONG reserved1, CK_ULONG reserved2, CK_ULONG reserved3, CK_CHAR_PTR* extensions,
                                 CK_ULONG extensionCount) {
  ZtCreateCsrFunction real = Real().createCsr;
  if (real == nullptr) return CKR_FUNCTION_NOT_SUPPORTED;
  return Timed([&] {
    return real(session, publicKey, subject, subjectCount, request, requestLength, reserved1, reserved2, reserved3,
                extensions, extensionCount);
  });
}

ZT_TIMING_EXPORT CK_RV freeBuffer(CK_BYTE_PTR buffer) {
  ZtFreeBufferFunction real = Real().freeBuffer;
  if (real == nullptr) return CKR_FUNCTION_NOT_SUPPORTED;
  return Timed([&] { return real(buffer); });
}

// The wall time spent inside the real module so far, in nanoseconds.
ZT_TIMING_EXPORT int64_t zttiming_module_nanoseconds() { return gModuleNanoseconds.load(); }
// The processor time the calling threads spent inside the real module so far, in nanoseconds.
ZT_TIMING_EXPORT int64_t zttiming_module_cpu_nanoseconds() { return gModuleCpuNanoseconds.load(); }

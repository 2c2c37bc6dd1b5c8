// The module flag, the host, and the steps that initialise and finalise the library.
#include "api/process_state.h"

#include <mutex>

#include "api/export_lock.h"
#include "convert/conversions.h"
#include "runtime/catch_clauses.h"
#include "runtime/error_codes.h"
#include "runtime/error_log.h"
#include "token/key_settings.h"
#include "token/pin_copy.h"
#include "token/template_choice.h"
#include "token/token_module.h"
#include "token/token_settings.h"

namespace zt {
namespace {

constexpr const char* kLibInitLabel = "LibInit_ZtException";
constexpr const char* kCheckHostLabel = "CheckHost_ZtException";
constexpr const char* kLibFinitLabel = "LibFinit_ZtException";
constexpr const char* kHostLabel = "LibInit_CheckHost";
// The converted PIN keeps the tag of every converted text.
constexpr const char* kConvertedPinLabel = "ConvertToUtf8_WCHAR*_BYTE";

// Plain data, so that it stays valid whatever the order of teardown at exit; read and
// written under the export lock only.
bool moduleFlag = false;
ZtHost* host = nullptr;
bool finalised = false;

void InitialiseModule() {
  // A module that cannot be bound fails like a refused C_Initialize; the next Init tries again.
  if (!BindModule(nullptr)) ThrowFailure(LIBR_NOT_INITIALIZED, kLibInitLabel);
  CallModuleFailingWith(LIBR_NOT_INITIALIZED, kLibInitLabel, Module().C_Initialize, nullptr);
  moduleFlag = true;
}

}  // namespace

bool ModuleFlag() { return moduleFlag; }

ZtHost* Host() { return host; }

int32_t LibInit(const char16_t* userPin) noexcept {
  // cppcheck-suppress throwInNoexceptFunction ; the catch clauses end every failure of the body
  RunWithCatchClauses([userPin] {
    // A setting with a value the library does not know fails before anything is done, and
    // leaves no host, as when the host cannot be built.
    if (RequestBuilderSetting() == RequestBuilder::kUnknown || !LogOutputSettingValid() ||
        !KeyAndSubjectSettingsValid() || !TemplateSettingValid()) {
      DeleteHost();
      ThrowFailure(LIBR_ARGUMENTS_BAD, kLibInitLabel);
    }
    if (!moduleFlag) InitialiseModule();
    CheckHost(userPin);
  });
  // Armed after the host is built, so that whatever the module set up for it is still
  // there when the exit handler finalises the module.
  if (moduleFlag) FinaliseBeforeModuleTeardown();
  return moduleFlag && host != nullptr ? 1 : 0;
}

ZtHost* CheckHost(const char16_t* userPin) {
  DeleteHost();
  try {
    // The converted PIN is a PIN copy too: wiped and released whatever NewHost does.
    PinCopy convertedPin = userPin != nullptr ? ConvertPinToUtf8(userPin, kConvertedPinLabel) : PinCopy();
    // The process state holds the host from here until DeleteHost.
    host = NewHost(convertedPin.Text(), nullptr).release();
  } catch (ZtException*) {
    throw;
  } catch (...) {
    LogErrorCode(LIBR_LIBRARY_ERROR);
    ThrowFailure(LIBR_TOKEN_NOT_DETECTED, kCheckHostLabel);
  }
  return host;
}

void LibFinit() noexcept {
  // Waits for an export still running in another thread, which uses the host.
  const ExportLock serialised;
  if (finalised) return;
  finalised = true;
  // Nothing was loaded, so there is nothing to finalise (and nothing to log).
  if (!ModuleBound()) return;
  RunWithCatchClauses([] {
    const CK_RV result = ModuleResult(Module().C_Finalize, nullptr);
    // The sessions' own log-out and close calls now meet a finalised module; their answers
    // are ignored. The host goes even when C_Finalize is refused, so that nothing is lost.
    DeleteHost();
    if (result != CKR_OK) FailWithModuleResult(result, kLibFinitLabel);
  });
}

TrackedObject<ZtHost> NewHost(const char* userPin, const char* soPin) {
  return NewTracked<ZtHost>(kHostLabel, userPin, soPin);
}

void DeleteHost() noexcept {
  std::lock_guard lock(RegistryMutex());
  if (host == nullptr) return;
  ZtHost* released = host;
  host = nullptr;
  DeleteTracked(released);
}

}  // namespace zt

// The choice between the specified and the standard templates.
#include "token/template_choice.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <string_view>

#include "runtime/error_log.h"

namespace zt {
namespace {

constexpr const char* kTemplatesVariable = "ZTCORE_TEMPLATES";

// Per kind: whether "auto" has switched to the standard set in this process.
std::array<std::atomic<bool>, 2> switchedToStandard{};

std::atomic<bool>& SwitchOf(TemplateKind kind) { return switchedToStandard[kind == TemplateKind::kKeys ? 0 : 1]; }

}  // namespace

TemplateSetting TemplateSettingInForce() {
  const char* value = std::getenv(kTemplatesVariable);
  const std::string_view setting = (value != nullptr && value[0] != '\0') ? value : "auto";
  if (setting == "auto") return TemplateSetting::kAuto;
  if (setting == "specified") return TemplateSetting::kSpecified;
  if (setting == "standard") return TemplateSetting::kStandard;
  return TemplateSetting::kUnknown;
}

bool TemplateSettingValid() {
  if (TemplateSettingInForce() != TemplateSetting::kUnknown) return true;
  LogMessage(kLogEverywhere, "Unknown setting: %s\r\n", "ZTCORE_TEMPLATES is not auto, specified or standard");
  return false;
}

bool IsTemplateRefusal(CK_RV result) {
  switch (result) {
    case CKR_TEMPLATE_INCOMPLETE:
    case CKR_TEMPLATE_INCONSISTENT:
    case CKR_ATTRIBUTE_READ_ONLY:
    case CKR_ATTRIBUTE_TYPE_INVALID:
    case CKR_ATTRIBUTE_VALUE_INVALID:
      return true;
    default:
      return false;
  }
}

CK_RV SendWithChosenTemplates(TemplateKind kind, FunctionRef<CK_RV(TemplateSet)> attempt,
                              FunctionRef<void()> discardRefused) {
  switch (TemplateSettingInForce()) {
    case TemplateSetting::kSpecified:
      return attempt(TemplateSet::kSpecified);
    case TemplateSetting::kStandard:
      return attempt(TemplateSet::kStandard);
    case TemplateSetting::kAuto:
    case TemplateSetting::kUnknown:  // Init refuses it; a value changed since behaves as auto
      break;
  }
  std::atomic<bool>& switched = SwitchOf(kind);
  if (switched.load()) return attempt(TemplateSet::kStandard);
  const CK_RV first = attempt(TemplateSet::kSpecified);
  if (!IsTemplateRefusal(first)) return first;
  discardRefused();
  const CK_RV second = attempt(TemplateSet::kStandard);
  if (second == CKR_OK) switched.store(true);
  return second;
}

}  // namespace zt

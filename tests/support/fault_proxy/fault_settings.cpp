// Reading the fault settings from the environment (see fault_settings.h).
#include "fault_settings.h"

#include "setting_parsing.h"

namespace zt::fault {
namespace {

constexpr const char* kFailSetting = "ZTFAULT_FAIL";
constexpr const char* kFailAfterSetting = "ZTFAULT_FAIL_AFTER";
constexpr const char* kNoSlotsSetting = "ZTFAULT_NO_SLOTS";
constexpr const char* kRefuseSetting = "ZTFAULT_REFUSE_ATTRIBUTE";
constexpr const char* kRewriteSetting = "ZTFAULT_REWRITE_CLASS";
constexpr const char* kCountsSetting = "ZTFAULT_COUNTS_FILE";
constexpr const char* kHideMechanismsSetting = "ZTFAULT_HIDE_MECHANISMS";
constexpr const char* kDelaySetting = "ZTFAULT_DELAY_AFTER";
constexpr const char* kFindCountSetting = "ZTFAULT_FIND_COUNT";

struct FailureRule {
  std::string_view function;
  unsigned long call;
  bool andLater;
  CK_RV rv;
};

std::optional<FailureRule> ParseFailureRule(std::string_view entry) {
  const auto parts = SplitList(entry, ':');
  if (parts.size() != 3) return std::nullopt;
  std::string_view callText = parts[1];
  const bool andLater = !callText.empty() && callText.back() == '+';
  if (andLater) callText.remove_suffix(1);
  const auto call = ParseNumber(callText);
  const auto rv = ParseNumber(parts[2]);
  if (!call || *call == 0 || !rv) return std::nullopt;
  return FailureRule{parts[0], *call, andLater, *rv};
}

// A pair "A:B" of numbers, A parsed by firstParser.
template <typename Parser>
std::optional<std::pair<unsigned long, unsigned long>> ParsePair(std::string_view entry, Parser firstParser) {
  const auto parts = SplitList(entry, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto first = firstParser(parts[0]);
  const auto second = ParseNumber(parts[1]);
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

// The first rule of the setting that matches the call, if any.
std::optional<CK_RV> MatchingRule(const char* settingName, std::string_view function, unsigned long callNumber) {
  const std::string setting = Setting(settingName);
  for (const auto entry : SplitList(setting, ',')) {
    const auto rule = ParseFailureRule(entry);
    if (!rule) {
      ReportMalformed(settingName, entry);
      continue;
    }
    if (rule->function != function) continue;
    if (callNumber == rule->call || (rule->andLater && callNumber > rule->call)) return rule->rv;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CK_RV> InjectedFailure(std::string_view function, unsigned long callNumber) {
  return MatchingRule(kFailSetting, function, callNumber);
}

std::optional<CK_RV> FailureAfterForwarding(std::string_view function, unsigned long callNumber) {
  return MatchingRule(kFailAfterSetting, function, callNumber);
}

bool SlotsHidden(unsigned long slotListCall) {
  const std::string setting = Setting(kNoSlotsSetting);
  if (setting.empty()) return false;
  const auto from = ParseNumber(setting);
  if (!from || *from == 0) {
    ReportMalformed(kNoSlotsSetting, setting);
    return false;
  }
  return slotListCall >= *from;
}

std::vector<AttributeRefusal> AttributeRefusals() {
  std::vector<AttributeRefusal> refusals;
  const std::string setting = Setting(kRefuseSetting);
  for (const auto entry : SplitList(setting, ',')) {
    const auto pair = ParsePair(entry, ParseHex);
    if (!pair) {
      ReportMalformed(kRefuseSetting, entry);
      continue;
    }
    refusals.push_back({pair->first, pair->second});
  }
  return refusals;
}

std::optional<ClassRewrite> ClassRewriteSetting() {
  const std::string setting = Setting(kRewriteSetting);
  if (setting.empty()) return std::nullopt;
  const auto pair = ParsePair(setting, ParseNumber);
  if (!pair) {
    ReportMalformed(kRewriteSetting, setting);
    return std::nullopt;
  }
  return ClassRewrite{pair->first, pair->second};
}

std::vector<CK_MECHANISM_TYPE> HiddenMechanisms() {
  std::vector<CK_MECHANISM_TYPE> hidden;
  const std::string setting = Setting(kHideMechanismsSetting);
  for (const auto entry : SplitList(setting, ',')) {
    const auto type = ParseHex(entry);
    if (!type) {
      ReportMalformed(kHideMechanismsSetting, entry);
      continue;
    }
    hidden.push_back(*type);
  }
  return hidden;
}

std::chrono::milliseconds DelayAfterForwarding(std::string_view function) {
  const std::string setting = Setting(kDelaySetting);
  for (const auto entry : SplitList(setting, ',')) {
    const auto parts = SplitList(entry, ':');
    const auto milliseconds = parts.size() == 2 ? ParseNumber(parts[1]) : std::nullopt;
    if (!milliseconds) {
      ReportMalformed(kDelaySetting, entry);
      continue;
    }
    if (parts[0] == function) return std::chrono::milliseconds(*milliseconds);
  }
  return std::chrono::milliseconds::zero();
}

std::optional<CK_ULONG> ForcedFindCount() {
  const std::string setting = Setting(kFindCountSetting);
  if (setting.empty()) return std::nullopt;
  const auto count = ParseNumber(setting);
  if (!count) ReportMalformed(kFindCountSetting, setting);
  return count;
}

std::string CountsFilePath() { return Setting(kCountsSetting); }

}  // namespace zt::fault

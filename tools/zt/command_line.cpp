// Option parsing for the subcommands.
#include "command_line.h"

#include <algorithm>

#include "suggestions.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {

const std::vector<OptionDefinition> kCommonOptions = {
    {"help", false}, {"module", true}, {"pin-file", true}, {"templates", true}, {"token", true},
};

namespace {

const OptionDefinition* FindOption(std::string_view name, const std::vector<OptionDefinition>& own) {
  for (const auto* list : {&own, &kCommonOptions}) {
    const auto found =
        std::find_if(list->begin(), list->end(), [&](const auto& definition) { return definition.name == name; });
    if (found != list->end()) return &*found;
  }
  return nullptr;
}

// Refuses an option that neither the subcommand nor the common options know, naming the
// nearest known one.
[[noreturn]] void RefuseUnknownOption(std::string_view name, const std::vector<OptionDefinition>& own) {
  std::vector<std::string_view> known;
  for (const auto* list : {&own, &kCommonOptions}) {
    for (const auto& option : *list) known.push_back(option.name);
  }
  throw UsageError(TrFormat("unknown option '%s'", ("--" + std::string(name)).c_str()) + DidYouMean(name, known, "--"));
}

}  // namespace

ParsedArguments::ParsedArguments(std::span<const std::string> arguments, const std::vector<OptionDefinition>& own) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "-h") {
      values_["help"] = "";
      continue;
    }
    if (optionsEnded || argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
      if (argument == "--") {
        optionsEnded = true;
        continue;
      }
      if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
        throw UsageError(TrFormat("unknown option '%s'", argument.c_str()));
      }
      positional_.push_back(argument);
      continue;
    }
    const std::string_view body = std::string_view(argument).substr(2);
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const OptionDefinition* definition = FindOption(name, own);
    if (definition == nullptr) RefuseUnknownOption(name, own);
    std::string value;
    if (equals != std::string_view::npos) {
      if (!definition->takesValue) {
        throw UsageError(TrFormat("option '--%s' takes no value", std::string(name).c_str()));
      }
      value = std::string(body.substr(equals + 1));
    } else if (definition->takesValue) {
      if (i + 1 == arguments.size()) {
        throw UsageError(TrFormat("option '--%s' needs a value", std::string(name).c_str()));
      }
      value = arguments[++i];
    }
    values_[std::string(name)] = std::move(value);
  }
}

std::optional<std::string> ParsedArguments::Value(std::string_view option) const {
  const auto found = values_.find(std::string(option));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string ParsedArguments::Required(std::string_view option) const {
  auto value = Value(option);
  if (!value) throw UsageError(TrFormat("missing option '--%s'", std::string(option).c_str()));
  if (value->empty()) {
    throw UsageError(TrFormat("option '--%s' needs a non-empty value", std::string(option).c_str()));
  }
  return *value;
}

void ParsedArguments::ExpectPositional(std::size_t count, std::string_view usage) const {
  if (positional_.size() < count)
    throw UsageError(TrFormat("missing arguments; usage: %s", std::string(usage).c_str()));
  if (positional_.size() > count) {
    throw UsageError(
        TrFormat("unexpected argument '%s'; usage: %s", positional_[count].c_str(), std::string(usage).c_str()));
  }
}

}  // namespace zt::tool

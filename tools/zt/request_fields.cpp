// The request field and kind tables, and the fields file.
#include "request_fields.h"

#include <algorithm>
#include <array>

#include "input_files.h"
#include "suggestions.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

constexpr std::array kFields = {
    RequestField{"common-name", &ZtCertRequest::commonName},
    RequestField{"country", &ZtCertRequest::country},
    RequestField{"email", &ZtCertRequest::email},
    RequestField{"given-name", &ZtCertRequest::givenName},
    RequestField{"inn", &ZtCertRequest::inn},
    RequestField{"kpp", &ZtCertRequest::kpp},
    RequestField{"locality", &ZtCertRequest::locality},
    RequestField{"ogrn", &ZtCertRequest::ogrn},
    RequestField{"ogrnip", &ZtCertRequest::ogrnip},
    RequestField{"organization", &ZtCertRequest::organization},
    RequestField{"region", &ZtCertRequest::stateOrProvince},
    RequestField{"snils", &ZtCertRequest::snils},
    RequestField{"street", &ZtCertRequest::street},
    RequestField{"surname", &ZtCertRequest::surname},
    RequestField{"title", &ZtCertRequest::title},
    RequestField{"unit", &ZtCertRequest::organizationalUnit},
};

constexpr std::array kKinds = {
    RequestKind{"entrepreneur", ZT_REQUEST_ENTREPRENEUR},
    RequestKind{"organisation", ZT_REQUEST_ORGANISATION},
    RequestKind{"person", ZT_REQUEST_PERSON},
};

template <typename Table>
auto FindByName(const Table& table, std::string_view name) -> decltype(&table[0]) {
  const auto found = std::lower_bound(table.begin(), table.end(), name,
                                      [](const auto& entry, std::string_view key) { return entry.name < key; });
  return found != table.end() && found->name == name ? &*found : nullptr;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The message on one line of a fields file: "PATH line NUMBER: PROBLEM".
std::string LineMessage(const std::string& path, int number, std::string_view problem) {
  return TrFormat("%s line %d: %s", path.c_str(), number, std::string(problem).c_str());
}

}  // namespace

std::span<const RequestField> RequestFields() { return kFields; }
const RequestField* FindRequestField(std::string_view name) { return FindByName(kFields, name); }

std::vector<std::string_view> FieldNames() {
  std::vector<std::string_view> names;
  names.reserve(kFields.size());
  for (const auto& field : kFields) names.push_back(field.name);
  return names;
}

std::span<const RequestKind> RequestKinds() { return kKinds; }

std::string CanonicalKindName(std::string_view name) {
  // The American spelling, as the --organization field has it.
  if (name == "organization") return "organisation";
  return std::string(name);
}

std::optional<uint32_t> FindRequestKind(std::string_view name) {
  const RequestKind* kind = FindByName(kKinds, CanonicalKindName(name));
  if (kind == nullptr) return std::nullopt;
  return kind->kind;
}

std::map<std::string, std::string> ParseFieldsText(std::string_view text, const std::string& path) {
  std::map<std::string, std::string> fields;
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) throw UsageError(LineMessage(path, number, Tr("expected key=value")));
    const std::string key(Trim(line.substr(0, equals)));
    if (FindRequestField(key) == nullptr) {
      throw UsageError(
          LineMessage(path, number, TrFormat("unknown field '%s'", key.c_str()) + DidYouMean(key, FieldNames())));
    }
    const std::string_view value = Trim(line.substr(equals + 1));
    // A NUL would end the value early on its way to the library.
    if (value.find('\0') != std::string_view::npos) {
      throw UsageError(LineMessage(path, number, TrFormat("the value of '%s' holds a NUL byte", key.c_str())));
    }
    if (!fields.emplace(key, value).second)
      throw UsageError(LineMessage(path, number, TrFormat("'%s' given twice", key.c_str())));
  }
  return fields;
}

std::map<std::string, std::string> ReadFieldsFile(const std::string& path) {
  return ParseFieldsText(ReadRegularFile(path, "--fields", kFieldsFileLimit), path);
}

}  // namespace zt::tool

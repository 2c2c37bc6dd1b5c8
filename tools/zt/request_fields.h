// The subject fields of `zt request create`: option names (the same keys, without the
// dashes, in a --fields file) and the ZtCertRequest member each one fills; the request
// kinds by name. Both tables are sorted by name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ztcore.h"

namespace zt::tool {

struct RequestField {
  std::string_view name;
  const ZtUtf16Char* ZtCertRequest::*member;
};

struct RequestKind {
  std::string_view name;
  uint32_t kind;
};

std::span<const RequestField> RequestFields();
const RequestField* FindRequestField(std::string_view name);

// The field names, for suggestions.
std::vector<std::string_view> FieldNames();

std::span<const RequestKind> RequestKinds();
// "organization" is taken for "organisation"; any other name stays as it is.
std::string CanonicalKindName(std::string_view name);
std::optional<uint32_t> FindRequestKind(std::string_view name);

// The key=value lines of a fields file: blank lines and lines starting with '#' are
// skipped, blanks around the key and the value are ignored (and a trailing CR). UsageError
// for an unreadable file (not a regular file, or over 1 MiB), a line without '=', an
// unknown or repeated key, or a value holding a NUL byte.
std::map<std::string, std::string> ReadFieldsFile(const std::string& path);
// The same for the file's text; messages name the path.
std::map<std::string, std::string> ParseFieldsText(std::string_view text, const std::string& path);

}  // namespace zt::tool

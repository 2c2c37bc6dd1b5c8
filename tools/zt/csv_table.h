// The CSV files of zt request batch: rows of comma-separated fields (semicolons instead
// when the first line has one before any comma), a field in double quotes may hold
// separators, line breaks and doubled quotes; LF or CR LF line ends; blank lines are
// skipped; a UTF-8 byte-order mark at the start is dropped. The first row is the header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zt::tool {

struct CsvRow {
  int line;  // where the row starts, from 1
  std::vector<std::string> fields;
};

// UsageError for an unreadable file (not a regular file, or over 16 MiB) or an
// unterminated quote.
std::vector<CsvRow> ReadCsv(const std::string& path);
// The same for the file's text; messages name the path.
std::vector<CsvRow> ParseCsv(std::string_view text, const std::string& path);

}  // namespace zt::tool

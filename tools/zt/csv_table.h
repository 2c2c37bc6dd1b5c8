// The CSV files of zt request batch: rows of comma-separated fields, a field in double
// quotes may hold commas, line breaks and doubled quotes; LF or CR LF line ends; blank
// lines are skipped. The first row is the header.
#pragma once

#include <string>
#include <vector>

namespace zt::tool {

struct CsvRow {
  int line;  // where the row starts, from 1
  std::vector<std::string> fields;
};

// UsageError for an unreadable file or an unterminated quote.
std::vector<CsvRow> ReadCsv(const std::string& path);

}  // namespace zt::tool

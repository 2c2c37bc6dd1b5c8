// Fuzz target over zt's batch CSV reader: the input is the file's text. It parses or is
// refused with a usage error; rows that parse start on increasing lines within the text,
// each with at least one field, and no field is longer than the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "csv_table.h"
#include "tool_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<zt::tool::CsvRow> rows = zt::tool::ParseCsv(text, "batch.csv");
    int previous = 0;
    for (const zt::tool::CsvRow& row : rows) {
      if (row.line <= previous || static_cast<std::size_t>(row.line) > size + 1 || row.fields.empty()) std::abort();
      previous = row.line;
      for (const std::string& field : row.fields) {
        if (field.size() > size) std::abort();
      }
    }
  } catch (const zt::tool::UsageError&) {
  }
  return 0;
}

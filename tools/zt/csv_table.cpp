// Reading CSV files.
#include "csv_table.h"

#include <string_view>

#include "input_files.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

// One pass over the text, a character at a time: the rows so far, the row and the field
// being read, and whether the field is inside quotes.
class CsvParser {
 public:
  CsvParser(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // False when the text ends inside a quoted field.
  bool Parse() {
    for (at_ = 0; at_ < text_.size(); ++at_) {
      if (quoted_) {
        ReadQuoted(text_[at_]);
      } else {
        ReadPlain(text_[at_]);
      }
    }
    if (quoted_) return false;
    EndRow();
    return true;
  }
  std::vector<CsvRow>& Rows() { return rows_; }
  int RowLine() const { return row_.line; }

 private:
  bool NextIs(char c) const { return at_ + 1 < text_.size() && text_[at_ + 1] == c; }

  // A doubled quote is one quote; a single one closes the field.
  void ReadQuoted(char c) {
    if (c == '"' && NextIs('"')) {
      field_ += '"';
      ++at_;
    } else if (c == '"') {
      quoted_ = false;
    } else {
      if (c == '\n') ++line_;
      field_ += c;
    }
  }

  // A quote opens a quoted field only at its start.
  void ReadPlain(char c) {
    if (c == '"' && field_.empty()) {
      quoted_ = true;
      fieldStarted_ = true;
    } else if (c == separator_) {
      row_.fields.push_back(std::move(field_));
      field_.clear();
      fieldStarted_ = true;
    } else if (c == '\n' || (c == '\r' && NextIs('\n'))) {
      if (c == '\r') ++at_;
      ++line_;
      EndRow();
    } else {
      field_ += c;
      fieldStarted_ = true;
    }
  }

  // A blank line makes no row.
  void EndRow() {
    if (fieldStarted_ || !row_.fields.empty()) {
      row_.fields.push_back(std::move(field_));
      rows_.push_back(std::move(row_));
    }
    field_.clear();
    fieldStarted_ = false;
    row_ = CsvRow{line_, {}};
  }

  std::string_view text_;
  char separator_;
  std::size_t at_ = 0;
  std::vector<CsvRow> rows_;
  CsvRow row_{1, {}};
  std::string field_;
  bool quoted_ = false;
  bool fieldStarted_ = false;
  int line_ = 1;
};

}  // namespace

std::vector<CsvRow> ParseCsv(std::string_view text, const std::string& path) {
  // Spreadsheet programs begin their UTF-8 files with a byte-order mark, and write ';'
  // between fields where ',' is the decimal mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::string_view header = text.substr(0, text.find('\n'));
  const std::size_t separator = header.find_first_of(",;");
  CsvParser parser(text, separator != std::string_view::npos && header[separator] == ';' ? ';' : ',');
  if (!parser.Parse()) {
    throw UsageError(TrFormat("%s line %zu: a quoted field is not closed", path.c_str(),
                              static_cast<std::size_t>(parser.RowLine())));
  }
  return std::move(parser.Rows());
}

std::vector<CsvRow> ReadCsv(const std::string& path) {
  return ParseCsv(ReadRegularFile(path, Tr("the batch file"), kCsvFileLimit), path);
}

}  // namespace zt::tool

// PIN files, request fields files and batch CSV files, read from a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "csv_table.h"
#include "pin_input.h"
#include "request_fields.h"
#include "tool_errors.h"

namespace zt::tool {
namespace {

class ToolFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-tool-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  std::string Write(const std::string& content) {
    std::string path = directory_ + "/file" + std::to_string(++files_);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::string directory_;

 private:
  int files_ = 0;
};

TEST_F(ToolFilesTest, PinFileGivesItsFirstLine) {
  const struct {
    std::string content;
    std::string pin;
  } cases[] = {
      {"1234567890", "1234567890"},
      {"1234\n", "1234"},
      {"1234\r\n", "1234"},
      {"1234\nsecond\n", "1234"},
      {" 12 34 \n", " 12 34 "},
      {"\xD0\x9F\xD0\x98\xD0\x9D\n", "\xD0\x9F\xD0\x98\xD0\x9D"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(ReadPinFile(Write(testCase.content), "--pin-file").Text(), testCase.pin);
  }
}

TEST_F(ToolFilesTest, UnreadablePinFilesAreUsageErrors) {
  EXPECT_THROW(ReadPinFile(directory_ + "/missing", "--pin-file"), UsageError);
  EXPECT_THROW(ReadPinFile(directory_, "--pin-file"), UsageError);
  EXPECT_THROW(ReadPinFile(Write(std::string(2000, '7')), "--pin-file"), UsageError);
  // No PIN in the first line: sent to the token, it would count as a wrong one.
  for (const char* content : {"", "\n", " \t\r\n", "\n1234\n"}) {
    EXPECT_THROW(ReadPinFile(Write(content), "--pin-file"), UsageError) << content;
  }
}

TEST_F(ToolFilesTest, PinFileWinsOverTheEnvironment) {
  setenv("ZT_TOOL_TEST_PIN", "from environment", 1);
  const std::string file = Write("from file\n");
  EXPECT_EQ(ReadPin({"--pin-file", file, "ZT_TOOL_TEST_PIN", "PIN"})->Text(), "from file");
  EXPECT_EQ(ReadPin({"--pin-file", "", "ZT_TOOL_TEST_PIN", "PIN"})->Text(), "from environment");
  unsetenv("ZT_TOOL_TEST_PIN");
  if (!isatty(0)) {
    EXPECT_FALSE(ReadPin({"--pin-file", "", "ZT_TOOL_TEST_PIN", "PIN"}).has_value());
  }
}

TEST_F(ToolFilesTest, FieldsFileReadsKeysAndValues) {
  const auto fields = ReadFieldsFile(
      Write("# a comment\n\nsurname=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\r\n  inn =123456789012\n"
            "common-name=A = B\nemail=\n"));
  const std::map<std::string, std::string> expected = {
      {"common-name", "A = B"},
      {"email", ""},
      {"inn", "123456789012"},
      {"surname", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2"},
  };
  EXPECT_EQ(fields, expected);
}

TEST_F(ToolFilesTest, BadFieldsFilesAreUsageErrors) {
  for (const char* content : {"surname Ivanov\n", "container=c\n", "given_name=Ivan\n", "inn=1\ninn=2\n", "=x\n"}) {
    EXPECT_THROW(ReadFieldsFile(Write(content)), UsageError) << content;
  }
  try {
    ReadFieldsFile(Write(std::string("inn=1\nsurname=Iva\0nov\n", 22)));
    ADD_FAILURE() << "a NUL byte was taken";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(" line 2: the value of 'surname' holds a NUL byte"), std::string::npos)
        << error.what();
  }
  EXPECT_THROW(ReadFieldsFile(directory_ + "/missing"), UsageError);
  EXPECT_THROW(ReadFieldsFile(directory_), UsageError);
}

// Rows as "line:field|field" for comparison.
std::vector<std::string> RowTexts(const std::vector<CsvRow>& rows) {
  std::vector<std::string> texts;
  for (const CsvRow& row : rows) {
    std::string text = std::to_string(row.line) + ":";
    for (std::size_t i = 0; i < row.fields.size(); ++i) text += (i == 0 ? "" : "|") + row.fields[i];
    texts.push_back(text);
  }
  return texts;
}

TEST_F(ToolFilesTest, CsvRowsKeepTheirFieldsAndStartingLines) {
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> rows;
  } cases[] = {
      {"LF", "a,b\n1,2\n", {"1:a|b", "2:1|2"}},
      {"CR LF", "a,b\r\n1,2\r\n", {"1:a|b", "2:1|2"}},
      {"no last line end", "a,b", {"1:a|b"}},
      {"blank lines skipped", "a\n\n\r\nb\n", {"1:a", "4:b"}},
      {"empty fields", ",\n\"\"\n", {"1:|", "2:"}},
      {"quoted comma, quote and line break", "h\n\"x, \"\"y\"\"\nz\",w\nlast\n", {"1:h", "2:x, \"y\"\nz|w", "4:last"}},
      {"a quote inside a field is kept", "a\"b,c\n", {"1:a\"b|c"}},
      {"a lone CR is kept", "a\rb\n", {"1:a\rb"}},
      {"nothing", "", {}},
      {"byte-order mark dropped", "\xEF\xBB\xBF" "a,b\n1,2\n", {"1:a|b", "2:1|2"}},
      {"semicolons when the header has one first", "a;b,c\n1;\"2;3\",4\n", {"1:a|b,c", "2:1|2;3,4"}},
      {"commas when the header has one first", "a,b;c\n1,2;3\n", {"1:a|b;c", "2:1|2;3"}},
      {"a byte-order mark later is a character", "a\n\xEF\xBB\xBF" "b\n", {"1:a", "2:\xEF\xBB\xBF" "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RowTexts(ReadCsv(Write(c.content))), c.rows) << c.what;
}

TEST_F(ToolFilesTest, CsvWithAnOpenQuoteOrUnreadableIsAUsageError) {
  const std::string path = Write("a\n\"open,\nstill open\n");
  try {
    ReadCsv(path);
    ADD_FAILURE() << "no error";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), path + " line 2: a quoted field is not closed");
  }
  EXPECT_THROW(ReadCsv(directory_ + "/missing"), UsageError);
}

}  // namespace
}  // namespace zt::tool

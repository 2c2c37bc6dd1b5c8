// Base64: the byte-exact request and certificate forms, and the decoding rules
// (plain first, then PEM armour with any label; spaces and line breaks skipped).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"

namespace {

using namespace zt;

std::string Bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 7 + 1);
  return bytes;
}

// Encodes with one of the encoders; checks the out length against the terminated text.
std::string Encode(TrackedArray<char> (*encoder)(const uint8_t*, uint32_t, uint32_t*), const std::string& data) {
  uint32_t length = 12345;
  char* text =
      encoder(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), &length).release();
  if (text == nullptr) return "<null>";
  std::string result(text);
  EXPECT_EQ(length, result.size());
  EXPECT_FALSE(RegistryTagOf(text).has_value()) << "the encoders' texts are untracked";
  DeleteArray(text);
  return result;
}

std::optional<std::string> Decode(const std::string& text, bool passLength = true) {
  uint32_t length = 777;
  uint8_t* bytes = ConvertFromBase64(reinterpret_cast<const uint8_t*>(text.c_str()),
                                     passLength ? static_cast<uint32_t>(text.size()) : 0, &length)
                       .release();
  if (bytes == nullptr) return std::nullopt;
  std::string tag = RegistryTagOf(bytes).value_or("");
  EXPECT_EQ(tag.rfind("mem#ConvertFromBase64_BYTE*_ULONG*_ULONG_BYTE#", 0), 0u) << tag;
  std::string result(reinterpret_cast<char*>(bytes), length);
  DeleteArray(bytes);
  return result;
}

TEST(ConvertToBase64Certificate, IsOneLineBetweenTheArmourWithoutAnyLineBreak) {
  EXPECT_EQ(Encode(ConvertToBase64Certificate, "abc"), "-----BEGIN CERTIFICATE-----YWJj-----END CERTIFICATE-----");
  EXPECT_EQ(Encode(ConvertToBase64Certificate, "abc").size(), 56u);
  std::string long_form = Encode(ConvertToBase64Certificate, Bytes(300));
  EXPECT_EQ(long_form.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(long_form.size(), 27u + 400u + 25u);
}

struct RequestFormCase {
  std::size_t dataSize;
  std::vector<std::size_t> lineLengths;
};

TEST(ConvertToBase64Request, BreaksTheBase64IntoLinesOf64EachEndedByCrLf) {
  EXPECT_EQ(Encode(ConvertToBase64Request, "abc"),
            "-----BEGIN NEW CERTIFICATE REQUEST-----\r\nYWJj\r\n-----END NEW CERTIFICATE REQUEST-----\r\n");
  EXPECT_EQ(Encode(ConvertToBase64Request, "abc").size(), 86u);
  const RequestFormCase cases[] = {{1, {4}}, {47, {64}}, {48, {64}}, {49, {64, 4}}, {96, {64, 64}}, {97, {64, 64, 4}}};
  for (const auto& c : cases) {
    std::string expected = "-----BEGIN NEW CERTIFICATE REQUEST-----\r\n";
    std::string text = Encode(ConvertToBase64Request, Bytes(c.dataSize));
    std::size_t offset = expected.size();
    ASSERT_EQ(text.substr(0, offset), expected) << c.dataSize;
    for (std::size_t lineLength : c.lineLengths) {
      std::size_t lineEnd = text.find("\r\n", offset);
      EXPECT_EQ(lineEnd - offset, lineLength) << c.dataSize;
      offset = lineEnd + 2;
    }
    EXPECT_EQ(text.substr(offset), "-----END NEW CERTIFICATE REQUEST-----\r\n") << c.dataSize;
  }
}

TEST(Base64Encoders, GiveNullForNothingToEncode) {
  uint32_t length = 5;
  EXPECT_EQ(ConvertToBase64Request(reinterpret_cast<const uint8_t*>("x"), 0, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(ConvertToBase64Certificate(nullptr, 3, &length), nullptr);
  EXPECT_EQ(ConvertToBase64Certificate(reinterpret_cast<const uint8_t*>("abc"), 3, nullptr), nullptr);
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};

TEST(ConvertFromBase64, DecodesPlainAndArmouredTextsAndRefusesTheRest) {
  const std::string data = Bytes(100);
  const std::string certificateForm = Encode(ConvertToBase64Certificate, data);
  const std::string requestForm = Encode(ConvertToBase64Request, data);
  const std::string plain = certificateForm.substr(27, certificateForm.size() - 27 - 25);
  std::string crlfSplit = plain.substr(0, 64) + "\r\n" + plain.substr(64) + "\r\n";
  const DecodeCase cases[] = {
      {"plain", "YWJj", "abc"},
      {"plain padded once", "YWI=", "ab"},
      {"plain padded twice", "YQ==", "a"},
      {"plain long", plain, data},
      {"split by CR LF", crlfSplit, data},
      {"spaces and tabs", " YW\tJj \r\n", "abc"},
      {"certificate form", certificateForm, data},
      {"request form", requestForm, data},
      {"PEM certificate with LF", "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n", "abc"},
      {"PEM with any label", "-----BEGIN X509 CRL-----\r\nYWJj\r\n-----END X509 CRL-----\r\n", "abc"},
      {"PEM after explanatory text", "Subject: test\n-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----",
       "abc"},
      {"DER bytes", std::string("\x30\x82\x01\x0a\x02\x82\x01\x01\x00", 9), std::nullopt},
      {"empty", "", std::nullopt},
      {"only spaces", " \r\n\t", std::nullopt},
      {"unpadded", "YWJjZA", std::nullopt},
      {"padding inside", "YQ==YWJj", std::nullopt},
      {"three padding characters", "Y===", std::nullopt},
      {"other character", "YW*j", std::nullopt},
      {"zero byte inside the given length", std::string("YW\0j", 4), std::nullopt},
      {"armour labels differ", "-----BEGIN A-----YWJj-----END B-----", std::nullopt},
      {"armour without end", "-----BEGIN CERTIFICATE-----\nYWJj\n", std::nullopt},
      {"armour with bad body", "-----BEGIN CERTIFICATE-----\nYW!j\n-----END CERTIFICATE-----", std::nullopt},
      {"armour with header lines", "-----BEGIN X-----\nProc-Type: 4\n\nYWJj\n-----END X-----", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.expected) << c.name;
}

TEST(ConvertFromBase64, LengthZeroMeansUpToTheFirstZeroByte) {
  EXPECT_EQ(Decode(std::string("YWJj\0garbage", 12), false), "abc");
  uint32_t length = 0;
  EXPECT_EQ(ConvertFromBase64(nullptr, 4, &length), nullptr);
  EXPECT_EQ(ConvertFromBase64(reinterpret_cast<const uint8_t*>("YWJj"), 4, nullptr), nullptr);
}

TEST(ConvertFromBase64, ReadsBackWhatBothEncodersWriteForManySizes) {
  for (std::size_t size = 1; size <= 200; ++size) {
    std::string data = Bytes(size);
    EXPECT_EQ(Decode(Encode(ConvertToBase64Certificate, data)), data) << size;
    EXPECT_EQ(Decode(Encode(ConvertToBase64Request, data)), data) << size;
  }
}

}  // namespace

// The two-call reads of loader/two_call_reads.h, which the library and zt both use: what
// each sequence of answers gives, and how many calls it takes. The answers are scripted
// per call here because a real module gives neither oversized lengths nor growing lists
// on demand; the reads against the software token are covered by the integration and
// end-to-end suites.
#include "loader/two_call_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/case_name.h"

namespace zt::loader {
namespace {

// One answer of C_GetAttributeValue: its result and the length it reports.
struct Answer {
  CK_RV result;
  CK_ULONG length;
};

struct AttributeCase {
  const char* name;
  std::vector<Answer> answers;  // per call, in order
  AttributeRead::Outcome outcome;
  CK_RV result;
  bool atValueCall;
  CK_ULONG length;
  std::size_t calls;
};
void PrintTo(const AttributeCase& testCase, std::ostream* out) { *out << testCase.name; }

class AttributeReadTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeReadTest, GivesTheOutcomeOfTheAnswers) {
  const AttributeCase& testCase = GetParam();
  std::size_t calls = 0;
  std::string storage;
  const AttributeRead read = ReadAttributeValue(
      [&](CK_ATTRIBUTE& attribute) {
        const Answer answer = testCase.answers.at(calls++);
        EXPECT_EQ(attribute.type, CKA_VALUE);
        EXPECT_EQ(attribute.pValue == nullptr, calls == 1) << "the first call asks for the length only";
        attribute.ulValueLen = answer.length;
        return answer.result;
      },
      CKA_VALUE,
      [&](CK_ULONG length) {
        storage.assign(length, '\0');
        return storage.data();
      });
  EXPECT_EQ(read.outcome, testCase.outcome);
  EXPECT_EQ(read.result, testCase.result);
  EXPECT_EQ(read.atValueCall, testCase.atValueCall);
  if (testCase.outcome == AttributeRead::Outcome::kRead) {
    EXPECT_EQ(read.length, testCase.length);
  }
  EXPECT_EQ(calls, testCase.calls);
}

using Outcome = AttributeRead::Outcome;
constexpr CK_ULONG kCap = kMaxAttributeValueSize;
INSTANTIATE_TEST_SUITE_P(
    Answers, AttributeReadTest,
    testing::Values(
        AttributeCase{"Read", {{CKR_OK, 5}, {CKR_OK, 5}}, Outcome::kRead, CKR_OK, true, 5, 2},
        AttributeCase{"ShorterValue", {{CKR_OK, 5}, {CKR_OK, 3}}, Outcome::kRead, CKR_OK, true, 3, 2},
        AttributeCase{"EmptyValue", {{CKR_OK, 0}, {CKR_OK, 0}}, Outcome::kRead, CKR_OK, true, 0, 2},
        AttributeCase{"AtTheCap", {{CKR_OK, kCap}, {CKR_OK, kCap}}, Outcome::kRead, CKR_OK, true, kCap, 2},
        AttributeCase{"LengthRefused",
                      {{CKR_ATTRIBUTE_TYPE_INVALID, 0}},
                      Outcome::kRefused,
                      CKR_ATTRIBUTE_TYPE_INVALID,
                      false,
                      0,
                      1},
        AttributeCase{
            "ValueRefused", {{CKR_OK, 5}, {CKR_DEVICE_ERROR, 5}}, Outcome::kRefused, CKR_DEVICE_ERROR, true, 0, 2},
        AttributeCase{
            "LengthUnavailable", {{CKR_OK, CK_UNAVAILABLE_INFORMATION}}, Outcome::kUnavailable, CKR_OK, false, 0, 1},
        AttributeCase{"ValueUnavailable",
                      {{CKR_OK, 5}, {CKR_OK, CK_UNAVAILABLE_INFORMATION}},
                      Outcome::kUnavailable,
                      CKR_OK,
                      true,
                      0,
                      2},
        AttributeCase{"AboveTheCap", {{CKR_OK, kCap + 1}}, Outcome::kTooLarge, CKR_OK, false, 0, 1},
        AttributeCase{"Grew", {{CKR_OK, 5}, {CKR_OK, 6}}, Outcome::kGrew, CKR_OK, true, 0, 2}),
    test::CaseName());

// One answer of C_GetSlotList: its result and the count it reports.
struct SlotCase {
  const char* name;
  std::vector<Answer> answers;
  int retries;
  CK_RV result;
  CK_ULONG count;
  std::size_t calls;
};
void PrintTo(const SlotCase& testCase, std::ostream* out) { *out << testCase.name; }

class SlotListTest : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotListTest, GivesTheResultAndCountOfTheAnswers) {
  const SlotCase& testCase = GetParam();
  std::size_t calls = 0;
  std::vector<CK_SLOT_ID> slots;
  CK_ULONG count = 0;
  const CK_RV result = ReadSlotList(
      [&](const CK_SLOT_ID* list, CK_ULONG* listCount) {
        const Answer answer = testCase.answers.at(calls++);
        EXPECT_EQ(list == nullptr, calls % 2 == 1) << "each attempt asks for the count first";
        *listCount = answer.length;
        return answer.result;
      },
      [&](CK_ULONG room) {
        slots.assign(room, 0);
        return slots.data();
      },
      count, testCase.retries);
  EXPECT_EQ(result, testCase.result);
  if (result == CKR_OK) {
    EXPECT_EQ(count, testCase.count);
  }
  EXPECT_EQ(calls, testCase.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SlotListTest,
    testing::Values(SlotCase{"Read", {{CKR_OK, 2}, {CKR_OK, 2}}, 0, CKR_OK, 2, 2},
                    SlotCase{"NoSlotAsksOnce", {{CKR_OK, 0}}, kSlotListRetries, CKR_OK, 0, 1},
                    SlotCase{"CountRefused", {{CKR_DEVICE_ERROR, 0}}, kSlotListRetries, CKR_DEVICE_ERROR, 0, 1},
                    SlotCase{
                        "GrewWithoutRetries", {{CKR_OK, 1}, {CKR_BUFFER_TOO_SMALL, 2}}, 0, CKR_BUFFER_TOO_SMALL, 0, 2},
                    SlotCase{"GrewThenRead",
                             {{CKR_OK, 1}, {CKR_BUFFER_TOO_SMALL, 2}, {CKR_OK, 2}, {CKR_OK, 2}},
                             kSlotListRetries,
                             CKR_OK,
                             2,
                             4},
                    SlotCase{"KeptGrowing",
                             {{CKR_OK, 1},
                              {CKR_BUFFER_TOO_SMALL, 2},
                              {CKR_OK, 2},
                              {CKR_BUFFER_TOO_SMALL, 3},
                              {CKR_OK, 3},
                              {CKR_BUFFER_TOO_SMALL, 4}},
                             2,
                             CKR_BUFFER_TOO_SMALL,
                             0,
                             6},
                    SlotCase{"MoreThanTheRoomIsNotBelieved", {{CKR_OK, 2}, {CKR_OK, 5}}, 0, CKR_OK, 2, 2}),
    test::CaseName());

}  // namespace
}  // namespace zt::loader

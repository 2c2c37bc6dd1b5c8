// Selecting and ordering tests from GoogleTest's flags.
#include "test_main/test_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string_view>

namespace zt::test {
namespace {

constexpr uint32_t kMaxRandomSeed = 99999;

// '*' matches any run of characters, '?' any one; on a mismatch the last '*' takes one
// more character.
bool GlobMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t starMatched = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starMatched = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++starMatched;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AnyPatternMatches(std::string_view patterns, std::string_view name) {
  while (true) {
    const std::size_t colon = patterns.find(':');
    if (GlobMatches(patterns.substr(0, colon), name)) return true;
    if (colon == std::string_view::npos) return false;
    patterns.remove_prefix(colon + 1);
  }
}

bool Disabled(const std::string& suite, const std::string& test) {
  return suite.starts_with("DISABLED_") || test.starts_with("DISABLED_");
}

std::string SuiteOf(const std::string& fullName) { return fullName.substr(0, fullName.find('.')); }

}  // namespace

bool FilterSelects(const std::string& filter, const std::string& fullName) {
  const std::size_t dash = filter.find('-');
  std::string_view positive = std::string_view(filter).substr(0, dash);
  if (positive.empty()) positive = "*";
  if (!AnyPatternMatches(positive, fullName)) return false;
  return dash == std::string::npos || !AnyPatternMatches(std::string_view(filter).substr(dash + 1), fullName);
}

std::vector<std::string> SelectedTests() {
  const auto& unitTest = *testing::UnitTest::GetInstance();
  const std::string filter = GTEST_FLAG_GET(filter);
  const bool alsoDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
  std::vector<std::string> selected;
  for (int s = 0; s < unitTest.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unitTest.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      std::string fullName = std::string(info.test_suite_name()) + "." + info.name();
      if (!alsoDisabled && Disabled(info.test_suite_name(), info.name())) continue;
      if (FilterSelects(filter, fullName)) selected.push_back(std::move(fullName));
    }
  }
  return selected;
}

uint32_t FirstRandomSeed() {
  const auto flag = static_cast<uint32_t>(GTEST_FLAG_GET(random_seed));
  if (flag >= 1 && flag <= kMaxRandomSeed) return flag;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % kMaxRandomSeed) + 1;
}

uint32_t NextRandomSeed(uint32_t seed) { return seed >= kMaxRandomSeed ? 1 : seed + 1; }

std::vector<std::string> Shuffled(const std::vector<std::string>& tests, uint32_t seed) {
  std::vector<std::vector<std::string>> suites;
  for (const std::string& test : tests) {
    if (suites.empty() || SuiteOf(suites.back().front()) != SuiteOf(test)) suites.emplace_back();
    suites.back().push_back(test);
  }
  std::mt19937 random(seed);
  std::shuffle(suites.begin(), suites.end(), random);
  std::vector<std::string> order;
  order.reserve(tests.size());
  for (auto& suite : suites) {
    std::shuffle(suite.begin(), suite.end(), random);
    order.insert(order.end(), suite.begin(), suite.end());
  }
  return order;
}

}  // namespace zt::test

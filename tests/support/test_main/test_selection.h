// Which tests a run selects and in what order, as GoogleTest itself would choose them from
// its flags (--gtest_filter, --gtest_also_run_disabled_tests, --gtest_shuffle with
// --gtest_random_seed), for a main that runs each selected test in a child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zt::test {

// The full names ("Suite.Test") of the tests the flags select, in declaration order.
std::vector<std::string> SelectedTests();

// GoogleTest's filter rule: ':'-separated patterns with '*' and '?', positive patterns,
// then optionally '-' and negative ones; an empty positive part selects everything.
bool FilterSelects(const std::string& filter, const std::string& fullName);

// The seed of the first iteration (--gtest_random_seed, or one from the clock when it is
// 0) and of the next one, within GoogleTest's range 1..99999.
uint32_t FirstRandomSeed();
uint32_t NextRandomSeed(uint32_t seed);

// The tests in a random order for the seed: the suites shuffled, then the tests within
// each suite, as --gtest_shuffle does.
std::vector<std::string> Shuffled(const std::vector<std::string>& tests, uint32_t seed);

}  // namespace zt::test

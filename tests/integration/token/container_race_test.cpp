// Processes racing to create one container: the library serialises its check and the
// creation per token, so exactly one process makes the container, every other one is
// told it is there, and the name stays usable, whatever the racers' environments (see
// racer_environment.h). The racers search slowly (see slow_search_proxy.h), so without
// that serialisation their checks would always overlap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "fixtures/case_name.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/process_race.h"
#include "fixtures/racer_environment.h"
#include "fixtures/slow_search_proxy.h"
#include "fixtures/token_probe.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr int kRacers = 8;
constexpr int kTrials = 3;
enum Outcome : int { kMade = 0, kAlreadyThere = 1, kOther = 2 };

// The child's side: its log in the store's folder, standard output silenced.
bool InitialiseInChild(const FreshTokenStore& store) {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  return chdir(store.Directory().c_str()) == 0 && Init(nullptr) == 1;
}

class ContainerRace : public testing::TestWithParam<RacerEnvironmentCase> {};

TEST_P(ContainerRace, OfProcessesCreatingOneNameExactlyOneMakesIt) {
  const RacerEnvironment environment = GetParam().environment;
  for (int trial = 0; trial < kTrials; ++trial) {
    FreshTokenStore store;
    const std::string unavailable = PrepareRacerEnvironment(environment, store);
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    auto outcomes = RaceProcesses(kRacers, [&](int index, const StartLine& start) {
      UseSlowSearchingProxy();
      const bool ready = EnterRacerEnvironment(environment, index, store) && InitialiseInChild(store);
      start.Wait();
      if (!ready) return static_cast<int>(kOther);
      if (CreateContainer(u"raced") == 1) return static_cast<int>(kMade);
      return static_cast<int>(GetErrorCode() == LIBR_CONTAINER_EXISTS ? kAlreadyThere : kOther);
    });
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), kMade), 1) << "trial " << trial;
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), kAlreadyThere), kRacers - 1) << "trial " << trial;
    EXPECT_EQ(CountTokenObjects(CKO_PRIVATE_KEY, "raced"), 1) << "trial " << trial;
    EXPECT_EQ(CountTokenObjects(CKO_PUBLIC_KEY, "raced"), 1) << "trial " << trial;
    // The name stays usable: a later creation is refused as "already there", nothing else.
    auto later = RaceProcesses(1, [&](int, const StartLine& start) {
      const bool ready = InitialiseInChild(store);
      start.Wait();
      return ready && CreateContainer(u"raced") == 0 && GetErrorCode() == LIBR_CONTAINER_EXISTS ? 0 : 1;
    });
    EXPECT_EQ(later[0], 0) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, ContainerRace, testing::ValuesIn(kRacerEnvironments), CaseName());

}  // namespace
}  // namespace zt::test

// Processes racing to install one certificate into one container: the library serialises
// its checks and the creation per token, so exactly one process installs it and every
// other one is told a certificate is there, whatever the racers' environments (see
// racer_environment.h). The racers search slowly (see slow_search_proxy.h), so without
// that serialisation their checks would always overlap.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/case_name.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/process_race.h"
#include "fixtures/racer_environment.h"
#include "fixtures/slow_search_proxy.h"
#include "fixtures/token_probe.h"
#include "forked_library.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr int kRacers = 8;
constexpr int kTrials = 3;
enum Outcome : int { kInstalled = 0, kAlreadyThere = 1, kOther = 2 };

class CertificateRace : public testing::TestWithParam<RacerEnvironmentCase> {};

TEST_P(CertificateRace, OfProcessesInstallingOneCertificateExactlyOneInstallsIt) {
  const RacerEnvironment environment = GetParam().environment;
  for (int trial = 0; trial < kTrials; ++trial) {
    FreshTokenStore store;
    const std::string unavailable = PrepareRacerEnvironment(environment, store);
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    const std::u16string path = PrepareContainerAndCertificate(store, "raced");
    auto outcomes = RaceProcesses(kRacers, [&](int index, const StartLine& start) {
      UseSlowSearchingProxy();
      const bool ready = EnterRacerEnvironment(environment, index, store) && InitialiseInChild(store);
      start.Wait();
      if (!ready) return static_cast<int>(kOther);
      if (SetCertificateToContainer(path.c_str(), u"raced") == 1) return static_cast<int>(kInstalled);
      return static_cast<int>(GetErrorCode() == LIBR_CERT_EXISTS ? kAlreadyThere : kOther);
    });
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), kInstalled), 1) << "trial " << trial;
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), kAlreadyThere), kRacers - 1) << "trial " << trial;
    EXPECT_EQ(CountTokenObjects(CKO_CERTIFICATE, "raced"), 1) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, CertificateRace, testing::ValuesIn(kRacerEnvironments), CaseName());

}  // namespace
}  // namespace zt::test

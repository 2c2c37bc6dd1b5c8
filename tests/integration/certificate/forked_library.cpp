// Library work in forked children.
#include "forked_library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "crafted_certificate.h"
#include "fixtures/process_race.h"
#include "fixtures/token_probe.h"
#include "ztcore.h"

namespace zt::test {

bool InitialiseInChild(const FreshTokenStore& store) {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  return chdir(store.Directory().c_str()) == 0 && Init(nullptr) == 1;
}

std::u16string PrepareContainerAndCertificate(const FreshTokenStore& store, const std::string& container) {
  const std::u16string name(container.begin(), container.end());
  auto made = RaceProcesses(1, [&](int, const StartLine& start) {
    const bool ready = InitialiseInChild(store);
    start.Wait();
    return ready && CreateContainer(name.c_str()) == 1 ? 0 : 1;
  });
  EXPECT_EQ(made[0], 0);
  Bytes certificate = CraftCertificate(GostSubjectPublicKey(TokenObjectValue(CKO_PUBLIC_KEY, container)));
  const std::string path = store.File(container + ".cer");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(certificate.data()), static_cast<std::streamsize>(certificate.size()));
  return {path.begin(), path.end()};
}

}  // namespace zt::test

// Secrets in memory: after the main job (Init, CreateContainer, CreateCertificateRequest)
// a process still logged in holds neither the user PIN nor the token key in any memory a
// core dump would contain. The test reads the holder's memory the way a dump does: every
// readable mapping except those marked "do not dump".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../unit/common/mapping_range.h"
#include "core/pin_vault.h"
#include "fixtures/fresh_token_store.h"
#include "store/token_database.h"

namespace zt::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned long kLargestMapping = 1ul << 30;

struct Mapping {
  unsigned long begin = 0;
  unsigned long end = 0;
  bool readable = false;
  bool excludedFromDumps = false;
  std::string name;
};

std::vector<Mapping> MappingsOf(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<Mapping> mappings;
  std::string line;
  while (std::getline(smaps, line)) {
    Mapping mapping;
    const char* rest = nullptr;
    if (ReadMappingRange(line, mapping.begin, mapping.end, rest) && *rest == ' ') {
      mapping.readable = rest[1] == 'r';
      std::size_t slash = line.find_first_of("/[");
      if (slash != std::string::npos) mapping.name = line.substr(slash);
      mappings.push_back(mapping);
    } else if (!mappings.empty() && line.rfind("VmFlags:", 0) == 0) {
      mappings.back().excludedFromDumps = (line + " ").find(" dd ") != std::string::npos;
    }
  }
  return mappings;
}

// Where each needle occurs in what a dump of the process would hold ("" when nowhere).
std::vector<std::string> FindInDumpableMemory(pid_t pid, const std::vector<Bytes>& needles) {
  std::vector<std::string> found(needles.size());
  int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  EXPECT_GE(memory, 0) << "cannot read the holder's memory";
  if (memory < 0) return found;
  for (const Mapping& mapping : MappingsOf(pid)) {
    if (!mapping.readable || mapping.excludedFromDumps || mapping.name == "[vvar]" || mapping.name == "[vsyscall]") {
      continue;
    }
    // Terabyte-sized reservations (a sanitizer's shadow memory) hold no data of the process.
    if (mapping.end - mapping.begin > kLargestMapping) continue;
    Bytes contents(mapping.end - mapping.begin);
    std::size_t filled = 0;
    while (filled < contents.size()) {
      ssize_t got =
          pread(memory, contents.data() + filled, contents.size() - filled, static_cast<off_t>(mapping.begin + filled));
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    contents.resize(filled);
    for (std::size_t i = 0; i < needles.size(); ++i) {
      if (std::search(contents.begin(), contents.end(), needles[i].begin(), needles[i].end()) != contents.end()) {
        std::ostringstream where;
        where << std::hex << mapping.begin << " " << mapping.name;
        found[i] = where.str();
      }
    }
  }
  close(memory);
  return found;
}

class SecretHolder {
 public:
  SecretHolder(const std::string& pin, const std::string& container, const std::string& requestPath) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      close(input[1]);
      close(output[0]);
      execl(ZT_SECRET_HOLDER_PATH, ZT_SECRET_HOLDER_PATH, container.c_str(), requestPath.c_str(), nullptr);
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    toHolder_ = input[1];
    fromHolder_ = output[0];
    std::string line = pin + "\n";
    EXPECT_EQ(write(toHolder_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  ~SecretHolder() {
    if (toHolder_ >= 0) close(toHolder_);
    if (fromHolder_ >= 0) close(fromHolder_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
  }
  SecretHolder(const SecretHolder&) = delete;
  SecretHolder& operator=(const SecretHolder&) = delete;

  // "ready" once the job is done, "failed" if it failed; the log lines before are skipped.
  std::string Answer() {
    std::string line;
    char byte = 0;
    while (read(fromHolder_, &byte, 1) == 1) {
      if (byte != '\n') {
        line += byte;
      } else if (line == "ready" || line == "failed") {
        return line;
      } else {
        line.clear();
      }
    }
    return "gone: " + line;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int toHolder_ = -1;
  int fromHolder_ = -1;
};

std::string RandomPin() {
  std::random_device device;
  std::string pin;
  for (int i = 0; i < 12; ++i) pin += static_cast<char>('0' + device() % 10);
  return pin;
}

Bytes Utf16LittleEndian(const std::string& text) {
  Bytes bytes;
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// The token key, opened from the store's user PIN record with the PIN.
Bytes TokenKeyOf(const std::string& storeDirectory, const std::string& pin) {
  for (const auto& entry : std::filesystem::directory_iterator(storeDirectory)) {
    std::string path = entry.path().string();
    // Token files only: the store also holds their journals and the library's token locks.
    if (entry.path().extension() != ".sqlite") continue;
    ztsoft::store::TokenDatabase db(path);
    auto record = db.Setting("user_pin");
    if (!record) continue;
    Bytes pinBytes(pin.begin(), pin.end());
    auto key = ztsoft::core::UnwrapTokenKey(*record, pinBytes, ztsoft::core::PinRole::User);
    if (key) return {key->data(), key->data() + key->size()};
  }
  return {};
}

TEST(SecretResidue, NeitherThePinNorTheTokenKeyIsInDumpableMemory) {
  const std::string pin = RandomPin();
  FreshTokenStore store(true, pin);
  const std::string container = "residue-container-0123456789";
  SecretHolder holder(pin, container, store.File("residue.req"));
  ASSERT_EQ(holder.Answer(), "ready");

  const Bytes tokenKey = TokenKeyOf(store.Directory() + "/store", pin);
  ASSERT_EQ(tokenKey.size(), ztsoft::core::kTokenKeySize);
  const std::vector<Bytes> needles = {Bytes(pin.begin(), pin.end()), Utf16LittleEndian(pin), tokenKey,
                                      Bytes(container.begin(), container.end())};
  std::vector<std::string> found = FindInDumpableMemory(holder.Pid(), needles);
  EXPECT_EQ(found[0], "") << "the user PIN";
  EXPECT_EQ(found[1], "") << "the user PIN as UTF-16";
  EXPECT_EQ(found[2], "") << "the token key";
  // The reading itself works: a text the library keeps in ordinary memory is found.
  EXPECT_NE(found[3], "") << "the container name";
}

}  // namespace
}  // namespace zt::test

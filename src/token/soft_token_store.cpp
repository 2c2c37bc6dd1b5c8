// The software token's identity and store folder, as the token itself reads them.
#include "token/soft_token_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zt {
namespace {

constexpr std::size_t kMaxPasswordRecord = 1 << 20;

// A blank-padded field equals the text.
template <std::size_t Size>
bool FieldIs(const CK_UTF8CHAR (&field)[Size], std::string_view text) {
  if (text.size() > Size) return false;
  std::string_view value(reinterpret_cast<const char*>(field), Size);
  return value.substr(0, text.size()) == text && value.find_first_not_of(' ', text.size()) == std::string_view::npos;
}

// The home of the real user, as the software token looks it up when HOME is not set.
std::string PasswordHome() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd record{};
  passwd* entry = nullptr;
  int error = 0;
  for (;;) {
    error = getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &entry);
    if (error != ERANGE || buffer.size() >= kMaxPasswordRecord) break;
    buffer.resize(buffer.size() * 2);
  }
  return error == 0 && entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

}  // namespace

bool IsSoftToken(const CK_TOKEN_INFO& info) {
  return FieldIs(info.manufacturerID, "ztcore") && FieldIs(info.model, "ztpkcs11 soft");
}

std::string SoftTokenStoreDirectory() {
  std::string store = platform::EnvironmentSetting("ZTPKCS11_STORE");
  if (!store.empty()) return store;
  const std::string data = platform::EnvironmentSetting("XDG_DATA_HOME");
  if (!data.empty()) return data + "/ztpkcs11";
  std::string home = platform::EnvironmentSetting("HOME");
  if (home.empty()) home = PasswordHome();
  return home.empty() ? std::string() : home + "/.local/share/ztpkcs11";
}

}  // namespace zt

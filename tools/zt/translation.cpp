// gettext for zt's messages.
#include "translation.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>

// The installation's locale folder; the build sets it.
#ifndef ZT_LOCALE_DIR
#define ZT_LOCALE_DIR "/usr/share/locale"
#endif

namespace zt::tool {
namespace {

constexpr const char* kDomain = "zt";

// <folder of the executable>/../share/locale, when the catalogue folder is there.
std::string LocaleFolderBesideExecutable() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string executable(path, static_cast<std::size_t>(length));
  const auto slash = executable.rfind('/');
  if (slash == std::string::npos) return "";
  const std::string folder = executable.substr(0, slash) + "/../share/locale";
  struct stat status {};
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? folder : "";
}

// The format filled in with the arguments, which are left as they were.
__attribute__((format(printf, 1, 0))) std::string Formatted(const char* format, va_list arguments) {
  va_list measure;
  va_copy(measure, arguments);
  // The analyzer does not follow a copy of a list the caller started.
  const int length = std::vsnprintf(nullptr, 0, format, measure);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(measure);
  if (length <= 0) return "";
  std::string text(static_cast<std::size_t>(length), '\0');
  va_list writing;
  va_copy(writing, arguments);
  std::vsnprintf(text.data(), text.size() + 1, format, writing);
  va_end(writing);
  return text;
}

}  // namespace

void StartTranslation() {
  // Messages only: numbers and character classes stay those of the C locale, which the
  // library and the outputs for scripts rely on.
  std::setlocale(LC_MESSAGES, "");
  const std::string beside = LocaleFolderBesideExecutable();
  bindtextdomain(kDomain, beside.empty() ? ZT_LOCALE_DIR : beside.c_str());
  // The catalogues are UTF-8, and so is everything zt prints, whatever LC_CTYPE says.
  bind_textdomain_codeset(kDomain, "UTF-8");
  // The same for the C library's own messages (strerror), which zt quotes.
  bind_textdomain_codeset("libc", "UTF-8");
}

const char* Tr(const char* english) { return dgettext(kDomain, english); }

std::string TrFormat(const char* englishFormat, ...) {
  const char* format = Tr(englishFormat);
  va_list arguments;
  va_start(arguments, englishFormat);
  std::string text = Formatted(format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace zt::tool

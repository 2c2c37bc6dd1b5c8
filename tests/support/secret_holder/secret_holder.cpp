// A program that does the library's main job with a user PIN read from its standard input
// and then waits, so that a test can read its memory: Init with the PIN, CreateContainer,
// CreateCertificateRequest. Its own copies of the PIN are kept out of what the test reads
// (pages left out of core dumps) and wiped once Init has the PIN.
// Usage: secret_holder CONTAINER REQUEST_PATH; prints "ready" (or "failed") as a line of its
// own after the library's log lines and waits for the end of its standard input.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ztcore.h"

namespace {

constexpr std::size_t kPage = 4096;

void* DumpExcludedPage() {
  // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes no file: fd -1 is what MAP_ANONYMOUS asks for
  void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED || madvise(page, kPage, MADV_DONTDUMP) != 0) return nullptr;
  return page;
}

std::u16string Utf16(const char* text) { return {text, text + std::strlen(text)}; }

int Report(const char* what) {
  std::fputs(what, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  char byte = 0;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}

// The module is already initialised by the library; a session of its own, logged in.
bool LogInToTheModule(char* pin, std::size_t length) {
  const char* module = std::getenv("ZTCORE_MODULE");
  void* library = module != nullptr ? dlopen(module, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  auto getFunctionList =
      library != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList")) : nullptr;
  CK_FUNCTION_LIST* functions = nullptr;
  if (getFunctionList == nullptr || getFunctionList(&functions) != CKR_OK) return false;
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  CK_SESSION_HANDLE session = 0;
  return functions->C_GetSlotList(CK_TRUE, slots, &count) == CKR_OK && count > 0 &&
         functions->C_OpenSession(slots[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session) == CKR_OK &&
         functions->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin), length) == CKR_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto* pin = static_cast<char*>(DumpExcludedPage());
  auto* pin16 = static_cast<ZtUtf16Char*>(DumpExcludedPage());
  if (pin == nullptr || pin16 == nullptr) return Report("failed");
  std::size_t length = 0;
  while (length < 64 && read(0, pin + length, 1) == 1 && pin[length] != '\n') ++length;
  pin[length] = 0;
  for (std::size_t i = 0; i <= length; ++i) pin16[i] = static_cast<ZtUtf16Char>(pin[i]);
  const int32_t initialised = Init(pin16);
  std::memset(pin16, 0, kPage);
  if (initialised != 1) return Report("failed");

  std::u16string container = Utf16(argv[1]);
  std::u16string path = Utf16(argv[2]);
  std::u16string name = u"Secret Holder";
  std::u16string country = u"RU";
  std::u16string snils = u"11223344595";
  ZtCertRequest request{};
  request.kind = ZT_REQUEST_PERSON;
  request.containerName = container.c_str();
  request.surname = name.c_str();
  request.givenName = name.c_str();
  request.commonName = name.c_str();
  request.country = country.c_str();
  request.snils = snils.c_str();
  std::u16string spare = container + u"-spare";
  if (CreateContainer(spare.c_str()) != 1) return Report("failed");
  if (CreateCertificateRequest(&request, path.c_str()) != 1) return Report("failed");
  const bool loggedIn = LogInToTheModule(pin, length);
  std::memset(pin, 0, kPage);
  return Report(loggedIn ? "ready" : "failed");
}

// Helpers for the software token's crypto tests: hexadecimal text, a private temporary
// directory, files, and running OpenSSL's command line as an independent peer.
#pragma once

#include <openssl/pem.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

#include "crypto/gost_crypto.h"
#include "crypto/gost_signing_key.h"

namespace ztsoft::crypto::testing {

inline std::string Hex(ByteView bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

inline Bytes FromHex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A fresh directory of its own (mkdtemp), removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ztcrypto.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolResult {
  int status;
  std::string output;  // standard output and standard error
};

// Runs a shell command (every argument quoted by the caller) and collects what it prints.
inline ToolResult Run(const std::string& command) {
  ToolResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");  // NOLINT(cert-env33-c): the tests' own quoted command lines
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The public key as a PEM SubjectPublicKeyInfo, written by OpenSSL from our key values.
inline std::string PublicKeyPem(GostKeyKind kind, const GostKeyPair& pair) {
  PkeyPtr key = MakeGostKeyPair(kind, pair.privateKey, pair.publicKey);
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (bio != nullptr && PEM_write_bio_PUBKEY(bio, key.get()) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  return pem;
}

// The engine's names of the parameter sets on OpenSSL's command line, by GostParamSet.
inline const char* CommandLineParamSet(GostParamSet paramSet) {
  static const char* const kNames[] = {"A", "B", "C", "XA", "XB"};
  return kNames[static_cast<int>(paramSet)];
}

inline constexpr GostParamSet kAllParamSets[] = {GostParamSet::CryptoProA, GostParamSet::CryptoProB,
                                                 GostParamSet::CryptoProC, GostParamSet::CryptoProXchA,
                                                 GostParamSet::CryptoProXchB};

inline std::string ParamSetName(GostParamSet paramSet) {
  static const char* const kNames[] = {"CryptoProA", "CryptoProB", "CryptoProC", "CryptoProXchA", "CryptoProXchB"};
  return kNames[static_cast<int>(paramSet)];
}

}  // namespace ztsoft::crypto::testing

namespace ztsoft::crypto {
// Readable names of parameterised tests.
inline void PrintTo(GostParamSet paramSet, std::ostream* out) { *out << testing::ParamSetName(paramSet); }
}  // namespace ztsoft::crypto

// Certificate facts through OpenSSL.
#include "certificate_facts.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {

int64_t DaysOfOption(const char* option, const std::string& value) {
  if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError(TrFormat("--%s: '%s' is not a number of days (0 to 999999)", option, value.c_str()));
  }
  return std::stoll(value);
}

std::string CommonName(X509* certificate) {
  const X509_NAME* name = X509_get_subject_name(certificate);
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  std::string text =
      length >= 0 ? std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)) : std::string();
  OPENSSL_free(utf8);
  ERR_clear_error();
  return text;
}

std::optional<int64_t> SecondsUntilNotAfter(X509* certificate, std::time_t now) {
  ASN1_TIME* from = ASN1_TIME_set(nullptr, now);
  int days = 0;
  int seconds = 0;
  const bool known = from != nullptr && ASN1_TIME_diff(&days, &seconds, from, X509_get0_notAfter(certificate)) == 1;
  ASN1_TIME_free(from);
  ERR_clear_error();
  if (!known) return std::nullopt;
  return static_cast<int64_t>(days) * kSecondsPerDay + seconds;
}

std::string OidTextOfDer(const std::string& der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &cursor, static_cast<long>(der.size()));
  ERR_clear_error();
  if (object == nullptr) return {};
  char text[128];
  const int length = OBJ_obj2txt(text, sizeof text, object, 1);
  ASN1_OBJECT_free(object);
  return length > 0 && static_cast<std::size_t>(length) < sizeof text ? std::string(text) : std::string();
}

}  // namespace zt::tool

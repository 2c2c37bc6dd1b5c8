// A person's request record with the few fields every person request needs (surname,
// given names, common name, SNILS, country); the tests of the whole job share it and add
// what each of them needs more.
#pragma once

#include <string>

#include "ztcore.h"

namespace zt::test {

// The record points into the name, which must outlive it.
inline ZtCertRequest PersonRequest(const std::u16string& container) {
  ZtCertRequest request{};
  request.kind = ZT_REQUEST_PERSON;
  request.containerName = container.c_str();
  request.surname = u"Иванов";
  request.givenName = u"Иван Иванович";
  request.commonName = u"Иванов Иван Иванович";
  request.snils = u"11223344595";
  request.country = u"RU";
  return request;
}

}  // namespace zt::test

// Setting a container's certificates aside for their replacement.
#include "certificate_replacement.h"

#include <unistd.h>

#include "admin_session.h"
#include "token_containers.h"
#include "tool_errors.h"

namespace zt::tool {

CertificatesSetAside::CertificatesSetAside(const ParsedArguments& arguments, const SecretText& pin,
                                           const std::string& container)
    : arguments_(arguments),
      pin_(pin.Text()),
      container_(container),
      // A CKA_ID no container of libztcore's can have (it starts with a NUL byte), unique
      // to this run.
      asideId_(std::string(1, '\0') + "zt-replaced-" + std::to_string(getpid()) + "-" + container) {
  count_ = Move(container_, asideId_);
}

CertificatesSetAside::~CertificatesSetAside() {
  if (settled_ || count_ == 0) return;
  try {
    Move(asideId_, container_);
  } catch (...) {
    // The old certificates stay under the temporary CKA_ID; nothing more can be done here.
  }
}

void CertificatesSetAside::Commit() {
  settled_ = true;
  if (count_ == 0) return;
  UserWork work(arguments_, &pin_);
  for (const CK_OBJECT_HANDLE certificate :
       FindContainerObjects(work.Functions(), work.session.Handle(), CKO_CERTIFICATE, asideId_)) {
    CheckRv("C_DestroyObject", work.Functions().C_DestroyObject(work.session.Handle(), certificate));
  }
}

std::size_t CertificatesSetAside::Move(const std::string& from, const std::string& to) const {
  UserWork work(arguments_, &pin_);
  const auto certificates = FindContainerObjects(work.Functions(), work.session.Handle(), CKO_CERTIFICATE, from);
  std::string id = to;
  CK_ATTRIBUTE attribute{CKA_ID, id.data(), id.size()};
  for (const CK_OBJECT_HANDLE certificate : certificates) {
    CheckRv("C_SetAttributeValue", work.Functions().C_SetAttributeValue(work.session.Handle(), certificate, &attribute, 1));
  }
  return certificates.size();
}

}  // namespace zt::tool

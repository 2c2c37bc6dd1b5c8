// zt cert install --replace: the container's old certificates are set aside under a
// temporary CKA_ID, so that the library installs the new one into a container without a
// certificate; they are destroyed once the new one is stored, and given their CKA_ID back
// when it is not. The key pair is never touched.
#pragma once

#include <cstddef>
#include <string>

#include "command_line.h"
#include "secret_text.h"

namespace zt::tool {

class CertificatesSetAside {
 public:
  // Sets aside every certificate of the container (none: nothing to do).
  CertificatesSetAside(const ParsedArguments& arguments, const SecretText& pin, const std::string& container);
  // Restores the certificates unless Commit ran.
  ~CertificatesSetAside();
  CertificatesSetAside(const CertificatesSetAside&) = delete;
  CertificatesSetAside& operator=(const CertificatesSetAside&) = delete;

  // Destroys the certificates set aside: the new one is stored.
  void Commit();
  std::size_t Count() const { return count_; }

 private:
  // Gives every certificate under `from` the CKA_ID `to`; their number.
  std::size_t Move(const std::string& from, const std::string& to) const;

  const ParsedArguments& arguments_;
  SecretText pin_;
  std::string container_;
  std::string asideId_;
  std::size_t count_ = 0;
  bool settled_ = false;
};

}  // namespace zt::tool

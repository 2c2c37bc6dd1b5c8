// ZtHost: the token module as a whole, with its library information and one ZtSlot for
// every slot that held an initialised token when it was built. Building it builds the whole tree
// below it (slots, tokens, sessions); it never changes afterwards.
#pragma once

#include <p11-kit/pkcs11.h>

#include <vector>

#include "runtime/allocation_registry.h"
#include "token/zt_dumpable_object.h"
#include "token/zt_slot.h"

namespace zt {

using ZtSlotList = std::vector<TrackedObject<ZtSlot>>;

class ZtHost final : public ZtDumpableObject {
 public:
  // PINs are zero-terminated UTF-8 or null; they go unchanged to every slot.
  ZtHost(const char* userPin, const char* soPin);
  ~ZtHost();
  ZtHost(const ZtHost&) = delete;
  ZtHost& operator=(const ZtHost&) = delete;

  void Dump() override;
  // Never empty in a built host; the host keeps ownership.
  virtual const ZtSlotList& GetSlots();

  void QueryInfo();
  const CK_INFO& LibraryInfo() const { return libraryInfo_; }

 private:
  // With no ZTCORE_TOKEN, the first slot stays first unless its token cannot generate the
  // key pairs of the key algorithm in force and a later one can: then the first of those
  // moves to the front, the others keep their order.
  void PutKeyMakingTokenFirst();

  ZtSlotList slots_;
  CK_INFO libraryInfo_{};
};

}  // namespace zt

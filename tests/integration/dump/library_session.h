// A session of libztcore's own on the first slot of a fresh store, for the retrieval
// tests: the module bound as the library binds it (ZTCORE_MODULE), initialised, a ZtSession
// logged in as the user. Optionally through the fault proxy, with its call counts in a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "fixtures/proxy_call_counts.h"
#include "fixtures/fresh_token_store.h"
#include "runtime/allocation_registry.h"
#include "token/token_module.h"
#include "token/zt_session.h"
#include "token_contents.h"

namespace zt::test {

// Points the library at the fault proxy in front of the software token; calls are counted.
inline void UseFaultProxy(const FreshTokenStore& store) {
  PutProxyInFront(FaultProxyPath(), store.File("counts"));
}

inline std::map<std::string, unsigned long> CallCounts(const FreshTokenStore& store) {
  return ReadCallCounts(store.File("counts"));
}

class LibrarySession {
 public:
  LibrarySession() { Open(); }
  ~LibrarySession() {
    session_.reset();
    if (initialised_) Module().C_Finalize(nullptr);
  }
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  ZtSession& operator*() const { return *session_; }
  ZtSession* operator->() const { return session_.get(); }

  // The first object of the class (found by the module's own search).
  CK_OBJECT_HANDLE Find(CK_OBJECT_CLASS objectClass) const {
    CK_ATTRIBUTE byClass{CKA_CLASS, &objectClass, sizeof objectClass};
    TrackedObject<ZtHandleList> handles = session_->FindObjects(&byClass, 1);
    return handles->empty() ? CK_INVALID_HANDLE : handles->front();
  }

 private:
  void Open() {
    std::string reason;
    ASSERT_TRUE(BindModule(&reason)) << reason;
    ASSERT_EQ(Module().C_Initialize(nullptr), CKR_OK);
    initialised_ = true;
    CK_SLOT_ID slots[8];
    CK_ULONG count = 8;
    ASSERT_EQ(Module().C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
    ASSERT_GE(count, 1u);
    session_ = std::make_unique<ZtSession>(slots[0], kDefaultUserPin, kDefaultSoPin);
    session_->SetMode(CKU_USER);
  }

  bool initialised_ = false;
  std::unique_ptr<ZtSession> session_;
};

}  // namespace zt::test

// One search of a session's objects, for the library and zt, as Botan's ObjectFinder
// does it: C_FindObjectsInit when it is made, C_FindObjects in batches, and Finish(), the
// checked C_FindObjectsFinal; a search left unfinished (a failure on the way) is ended by
// the destructor, whose answer is ignored, so that every search reaches C_FindObjectsFinal.
// Header only: the caller passes its calls and its failures (the library's go through its
// call funnel, token/module_call.h, and raise its codes; zt's raise its own failures).
#pragma once

#include <p11-kit/pkcs11.h>

#include <utility>
#include <vector>

namespace zt::loader {

// The most objects one search may deliver, for the library's and zt's searches. Far
// above what any token holds (hardware tokens keep tens of objects), it ends the search of
// a module that never says "no more" before memory runs out.
inline constexpr CK_ULONG kMaxObjectsPerSearch = 100000;

// Calls provides, for one session:
//   CK_RV Init(CK_ATTRIBUTE* criteria, CK_ULONG count), CK_RV Find(CK_OBJECT_HANDLE*,
//   CK_ULONG max, CK_ULONG* found), CK_RV Final() noexcept: the three module calls;
//   [[noreturn]] Fail(const char* function, CK_RV): a refused C_FindObjectsInit or
//   C_FindObjectsFinal (and, if the caller wishes, a refused C_FindObjects), by name;
//   [[noreturn]] FailTooMany(CK_ULONG found, CK_ULONG asked): more handles than asked for
//   (they would lie past the buffer); [[noreturn]] FailTooLong(): past kMaxObjectsPerSearch.
template <typename Calls>
class ObjectSearch {
 public:
  ObjectSearch(Calls calls, CK_ATTRIBUTE* criteria, CK_ULONG count) : calls_(std::move(calls)) {
    const CK_RV result = calls_.Init(criteria, count);
    if (result != CKR_OK) calls_.Fail("C_FindObjectsInit", result);
    active_ = true;
  }
  ~ObjectSearch() {
    if (active_) static_cast<void>(calls_.Final());
  }
  ObjectSearch(const ObjectSearch&) = delete;
  ObjectSearch& operator=(const ObjectSearch&) = delete;

  // Appends every matching handle to found, asking for `batch` at a time, until the
  // module has no more (CKR_OK) or refuses C_FindObjects (its result, for the caller to
  // judge; found keeps what came before).
  template <CK_ULONG batch>
  CK_RV Collect(std::vector<CK_OBJECT_HANDLE>& found) {
    CK_OBJECT_HANDLE handles[batch];
    for (;;) {
      CK_ULONG count = 0;
      const CK_RV result = calls_.Find(handles, batch, &count);
      if (result != CKR_OK) return result;
      if (count == 0) return CKR_OK;
      if (count > batch) calls_.FailTooMany(count, batch);
      if (found.size() + count > kMaxObjectsPerSearch) calls_.FailTooLong();
      found.insert(found.end(), handles, handles + count);
    }
  }

  // The checked end of the search: a refused C_FindObjectsFinal fails through Calls::Fail.
  void Finish() {
    active_ = false;
    const CK_RV result = calls_.Final();
    if (result != CKR_OK) calls_.Fail("C_FindObjectsFinal", result);
  }

 private:
  Calls calls_;
  bool active_ = false;
};

}  // namespace zt::loader

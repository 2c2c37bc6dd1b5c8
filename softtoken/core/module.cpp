// Module state: slots, tokens and sessions.
#include "core/module.h"

#include <algorithm>

#include "core/pkcs11_error.h"
#include "core/store_location.h"
#include "crypto/gost_crypto.h"

namespace ztsoft::core {

Module& TheModule() {
  // Deliberately leaked: no static destructor may tear it down under a late caller.
  static auto* module = new Module();
  return *module;
}

// The GOST engine is loaded by the first operation that needs it, not here: most runs
// of a short-lived client never sign or make a key.
void Module::Initialise() {
  std::string directory = StoreDirectory();
  FailUnless(EnsureDirectory(directory) && IsPrivateEnough(directory), CKR_DEVICE_ERROR);
  directory_ = directory;
  sessionObjectKey_ = NewTokenKey();
  nextSession_ = 1;
  RefreshSlots();
  initialised_ = true;
}

void Module::Finalise() noexcept {
  initialised_ = false;
  sessions_.clear();
  sessionObjects_.clear();
  handles_.Clear();
  tokens_.clear();
  damaged_.clear();
  sessionObjectKey_ = crypto::SecretBytes();
  directory_.clear();
}

void Module::RefreshSlots() {
  // A token whose file went away leaves its slot once no session holds it; until then its
  // sessions answer CKR_DEVICE_REMOVED. A new file in its place is a new token.
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    if (!it->second->Present() && SessionCount(it->first, false) == 0) {
      handles_.ForgetSlot(it->first);
      it = tokens_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<CK_SLOT_ID> files = ListTokenSlots(directory_);
  for (CK_SLOT_ID slot : files) {
    if (tokens_.contains(slot)) continue;
    try {
      tokens_.emplace(slot, std::make_unique<Token>(slot, TokenFilePath(directory_, slot)));
      damaged_.erase(slot);
    } catch (const store::StoreError&) {
      // A file that is not a readable token database (truncated, overwritten) keeps its
      // slot and answers CKR_DEVICE_ERROR; it is tried again on the next refresh.
      damaged_.insert(slot);
    }
  }
  // After every token file, also one that could not be opened: its slot is taken.
  CK_SLOT_ID next = tokens_.empty() ? 0 : tokens_.rbegin()->first + 1;
  if (!files.empty()) next = std::max(next, files.back() + 1);
  freeSlot_ = next;
}

std::vector<CK_SLOT_ID> Module::SlotList() {
  RefreshSlots();
  std::vector<CK_SLOT_ID> slots;
  for (const auto& entry : tokens_) slots.push_back(entry.first);
  slots.insert(slots.end(), damaged_.begin(), damaged_.end());
  std::sort(slots.begin(), slots.end());
  slots.push_back(freeSlot_);
  return slots;
}

void Module::CheckSlot(CK_SLOT_ID slot) {
  if (slot == freeSlot_ || tokens_.contains(slot) || damaged_.contains(slot)) return;
  RefreshSlots();
  FailUnless(slot == freeSlot_ || tokens_.contains(slot) || damaged_.contains(slot), CKR_SLOT_ID_INVALID);
}

Token& Module::TokenOf(CK_SLOT_ID slot) {
  CheckSlot(slot);
  FailUnless(!damaged_.contains(slot), CKR_DEVICE_ERROR);
  auto found = tokens_.find(slot);
  FailUnless(found != tokens_.end(), CKR_TOKEN_NOT_RECOGNIZED);
  // Checked on every use: whatever the token would do now would go to a file nobody sees.
  FailUnless(found->second->Present(), CKR_DEVICE_REMOVED);
  return *found->second;
}

void Module::InitToken(CK_SLOT_ID slot, ByteView soPin, const CK_UTF8CHAR* label) {
  CheckSlot(slot);
  FailUnless(SessionCount(slot, false) == 0, CKR_SESSION_EXISTS);
  CheckNewPinLength(soPin);
  if (slot == freeSlot_) {
    if (Token::Create(TokenFilePath(directory_, slot), soPin, label)) {
      RefreshSlots();
      FailUnless(tokens_.contains(slot), CKR_DEVICE_ERROR);
      return;
    }
    // Another process made a token in this slot meanwhile: it is an existing token now.
    RefreshSlots();
  }
  Token& token = TokenOf(slot);
  token.Reinitialise(soPin, label);
}

Session& Module::SessionOf(CK_SESSION_HANDLE handle) {
  auto found = sessions_.find(handle);
  FailUnless(found != sessions_.end(), CKR_SESSION_HANDLE_INVALID);
  return *found->second;
}

Session& Module::OpenSession(CK_SLOT_ID slot, CK_FLAGS flags) {
  FailUnless((flags & CKF_SERIAL_SESSION) != 0, CKR_SESSION_PARALLEL_NOT_SUPPORTED);
  // The free slot holds a token too (an uninitialised one): a client that opens a session
  // on every slot with a token must be able to; nobody can log in on it.
  CheckSlot(slot);
  if (!IsFreeSlot(slot)) {
    Token& token = TokenOf(slot);
    bool readWrite = (flags & CKF_RW_SESSION) != 0;
    FailUnless(readWrite || token.Login() != LoginState::SecurityOfficer, CKR_SESSION_READ_WRITE_SO_EXISTS);
  }
  auto session = std::make_unique<Session>();
  session->handle = nextSession_++;
  session->slot = slot;
  session->flags = flags & (CKF_SERIAL_SESSION | CKF_RW_SESSION);
  Session& result = *session;
  sessions_.emplace(result.handle, std::move(session));
  return result;
}

void Module::CloseSession(CK_SESSION_HANDLE handle) {
  Session& session = SessionOf(handle);
  CK_SLOT_ID slot = session.slot;
  for (auto it = sessionObjects_.begin(); it != sessionObjects_.end();) {
    if (it->second.owner == handle) {
      it = sessionObjects_.erase(it);
    } else {
      ++it;
    }
  }
  sessions_.erase(handle);
  // The login state of a token ends with its last session.
  if (SessionCount(slot, false) == 0) {
    auto token = tokens_.find(slot);
    if (token != tokens_.end()) token->second->LogOut();
  }
}

void Module::CloseAllSessions(CK_SLOT_ID slot) {
  CheckSlot(slot);
  std::vector<CK_SESSION_HANDLE> handles;
  for (const auto& [handle, session] : sessions_) {
    if (session->slot == slot) handles.push_back(handle);
  }
  for (CK_SESSION_HANDLE handle : handles) CloseSession(handle);
}

std::size_t Module::SessionCount(CK_SLOT_ID slot, bool readWriteOnly) const {
  std::size_t count = 0;
  for (const auto& [handle, session] : sessions_) {
    if (session->slot == slot && (!readWriteOnly || session->ReadWrite())) ++count;
  }
  return count;
}

}  // namespace ztsoft::core

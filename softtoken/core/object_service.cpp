// Token and session objects.
#include "core/object_service.h"

#include "core/pkcs11_error.h"
#include "objects/attribute_policy.h"
#include "objects/object_factory.h"
#include "objects/template_reader.h"

namespace ztsoft::core {
namespace {

using objects::AttributeSet;

const crypto::Bytes kValueAssociatedData = {'z', 't', 'k', 'e', 'y', 1};

bool IsPrivate(const AttributeSet& object) { return object.BoolOr(CKA_PRIVATE, false); }
bool IsTokenObject(const AttributeSet& object) { return object.BoolOr(CKA_TOKEN, false); }

store::ObjectRow RowOf(const AttributeSet& object) {
  const objects::Bytes* id = object.Find(CKA_ID);
  return store::ObjectRow{objects::ObjectClass(object), id ? *id : objects::Bytes(), IsPrivate(object),
                          object.Encode()};
}

}  // namespace

ObjectService::ObjectService(Module& module, Session& session)
    : module_(module), session_(session), token_(module.TokenOf(session.slot)) {}

bool ObjectService::UserLoggedIn() const { return token_.Login() == LoginState::User; }

void ObjectService::CheckWritable(const AttributeSet& object) const {
  if (IsTokenObject(object)) FailUnless(session_.ReadWrite(), CKR_SESSION_READ_ONLY);
  if (IsPrivate(object)) FailUnless(UserLoggedIn(), CKR_USER_NOT_LOGGED_IN);
}

const crypto::SecretBytes& ObjectService::SealingKey(bool onToken) const {
  return onToken ? token_.UserTokenKey() : module_.SessionObjectKey();
}

AttributeSet ObjectService::Sealed(const AttributeSet& object, bool onToken) const {
  if (objects::ObjectClass(object) != CKO_PRIVATE_KEY) return object;
  const objects::Bytes* value = object.Find(CKA_VALUE);
  FailUnless(value != nullptr, CKR_TEMPLATE_INCOMPLETE);
  AttributeSet sealed = object;
  sealed.Set(CKA_VALUE, crypto::Seal(SealingKey(onToken), *value, kValueAssociatedData));
  return sealed;
}

CK_OBJECT_HANDLE ObjectService::Create(const AttributeSet& object) {
  CheckWritable(object);
  bool onToken = IsTokenObject(object);
  AttributeSet sealed = Sealed(object, onToken);
  if (!onToken) {
    CK_OBJECT_HANDLE handle = module_.Handles().NewHandle();
    module_.SessionObjects()[handle] = SessionObject{session_.slot, session_.handle, std::move(sealed)};
    return handle;
  }
  store::WriteTransaction transaction(token_.Db().Db());
  int64_t row = token_.Db().InsertObject(RowOf(sealed));
  transaction.Commit();
  return module_.Handles().ForTokenObject({session_.slot, row});
}

std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> ObjectService::CreatePair(const AttributeSet& publicKey,
                                                                        const AttributeSet& privateKey) {
  CheckWritable(publicKey);
  CheckWritable(privateKey);
  AttributeSet sealedPrivate = Sealed(privateKey, IsTokenObject(privateKey));
  bool anyOnToken = IsTokenObject(publicKey) || IsTokenObject(privateKey);
  std::optional<store::WriteTransaction> transaction;
  if (anyOnToken) transaction.emplace(token_.Db().Db());
  auto place = [&](const AttributeSet& key) -> std::pair<bool, int64_t> {
    if (!IsTokenObject(key)) return {false, 0};
    return {true, token_.Db().InsertObject(RowOf(key))};
  };
  auto [publicOnToken, publicRow] = place(publicKey);
  auto [privateOnToken, privateRow] = place(sealedPrivate);
  if (transaction) transaction->Commit();
  auto handleOf = [&](bool onToken, int64_t row, const AttributeSet& key) {
    if (onToken) return module_.Handles().ForTokenObject({session_.slot, row});
    CK_OBJECT_HANDLE handle = module_.Handles().NewHandle();
    module_.SessionObjects()[handle] = SessionObject{session_.slot, session_.handle, key};
    return handle;
  };
  CK_OBJECT_HANDLE publicHandle = handleOf(publicOnToken, publicRow, publicKey);
  CK_OBJECT_HANDLE privateHandle = handleOf(privateOnToken, privateRow, sealedPrivate);
  return {publicHandle, privateHandle};
}

ObjectService::Located ObjectService::Locate(CK_OBJECT_HANDLE handle) {
  Located located;
  auto& sessionObjects = module_.SessionObjects();
  if (auto found = sessionObjects.find(handle); found != sessionObjects.end()) {
    FailUnless(found->second.slot == session_.slot, CKR_OBJECT_HANDLE_INVALID);
    located.attributes = &found->second.attributes;
  } else {
    auto ref = module_.Handles().TokenObject(handle);
    FailUnless(ref.has_value() && ref->slot == session_.slot, CKR_OBJECT_HANDLE_INVALID);
    located.keepAlive = token_.Objects().Get(ref->row);
    if (!located.keepAlive) {
      module_.Handles().Forget(handle);
      Fail(CKR_OBJECT_HANDLE_INVALID);
    }
    located.attributes = located.keepAlive.get();
    located.tokenObject = ref;
  }
  if (IsPrivate(*located.attributes)) FailUnless(UserLoggedIn(), CKR_OBJECT_HANDLE_INVALID);
  return located;
}

LoadedObject ObjectService::Load(CK_OBJECT_HANDLE handle) {
  Located located = Locate(handle);
  LoadedObject loaded;
  loaded.handle = handle;
  loaded.slot = session_.slot;
  loaded.attributes = *located.attributes;
  if (located.tokenObject) {
    loaded.onToken = true;
    loaded.row = located.tokenObject->row;
  }
  return loaded;
}

const AttributeSet& ObjectService::View(CK_OBJECT_HANDLE handle) {
  Located located = Locate(handle);
  viewed_ = std::move(located.keepAlive);
  return *located.attributes;
}

void ObjectService::Replace(const LoadedObject& object, const AttributeSet& attributes) {
  CheckWritable(object.attributes);
  CheckWritable(attributes);
  if (!object.onToken) {
    module_.SessionObjects().at(object.handle).attributes = attributes;
    return;
  }
  token_.Objects().Forget(object.row);
  store::WriteTransaction transaction(token_.Db().Db());
  FailUnless(token_.Db().UpdateObject(object.row, RowOf(attributes)), CKR_OBJECT_HANDLE_INVALID);
  transaction.Commit();
}

void ObjectService::Destroy(const LoadedObject& object) {
  CheckWritable(object.attributes);
  FailUnless(object.attributes.BoolOr(CKA_DESTROYABLE, true), CKR_ACTION_PROHIBITED);
  if (!object.onToken) {
    module_.SessionObjects().erase(object.handle);
    return;
  }
  token_.Objects().Forget(object.row);
  store::WriteTransaction transaction(token_.Db().Db());
  bool deleted = token_.Db().DeleteObject(object.row);
  transaction.Commit();
  module_.Handles().Forget(object.handle);
  FailUnless(deleted, CKR_OBJECT_HANDLE_INVALID);
}

std::vector<CK_OBJECT_HANDLE> ObjectService::Find(const AttributeSet& criteria) {
  std::vector<CK_OBJECT_HANDLE> found;
  store::ObjectQuery query;
  query.includePrivate = UserLoggedIn();
  AttributeSet rest = criteria;
  if (criteria.Has(CKA_CLASS)) {
    auto objectClass = criteria.Ulong(CKA_CLASS);
    if (!objectClass) return found;
    query.objectClass = *objectClass;
    rest.Erase(CKA_CLASS);
  }
  if (const objects::Bytes* id = criteria.Find(CKA_ID)) {
    query.id = *id;
    rest.Erase(CKA_ID);
  }
  ObjectCache* cache = rest.All().empty() ? nullptr : &token_.Objects();
  for (int64_t row : token_.Db().FindObjects(query)) {
    if (cache != nullptr) {
      std::shared_ptr<const AttributeSet> attributes;
      try {
        attributes = cache->Get(row);
      } catch (const Pkcs11Error&) {
        continue;  // a row that does not decode matches nothing, as before
      }
      if (!attributes ||
          !objects::MatchesCriteria(*attributes, objects::ClassBitOf(objects::ObjectClass(*attributes)), rest)) {
        continue;
      }
    }
    found.push_back(module_.Handles().ForTokenObject({session_.slot, row}));
  }
  for (const auto& [handle, object] : module_.SessionObjects()) {
    if (object.slot != session_.slot) continue;
    if (IsPrivate(object.attributes) && !UserLoggedIn()) continue;
    uint32_t classBit = objects::ClassBitOf(objects::ObjectClass(object.attributes));
    if (objects::MatchesCriteria(object.attributes, classBit, criteria)) found.push_back(handle);
  }
  return found;
}

crypto::SecretBytes ObjectService::PrivateValue(const LoadedObject& key) {
  const objects::Bytes* sealed = key.attributes.Find(CKA_VALUE);
  FailUnless(sealed != nullptr, CKR_KEY_HANDLE_INVALID);
  auto clear = crypto::Open(SealingKey(key.onToken), *sealed, kValueAssociatedData);
  FailUnless(clear.has_value(), CKR_DEVICE_ERROR);
  return std::move(*clear);
}

AttributeSet ObjectService::Unsealed(const LoadedObject& object) {
  if (objects::ObjectClass(object.attributes) != CKO_PRIVATE_KEY) return object.attributes;
  AttributeSet clear = object.attributes;
  crypto::SecretBytes value = PrivateValue(object);
  clear.Set(CKA_VALUE, objects::Bytes(value.data(), value.data() + value.size()));
  return clear;
}

}  // namespace ztsoft::core

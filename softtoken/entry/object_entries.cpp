// Objects: C_CreateObject, C_CopyObject, C_DestroyObject, C_GetObjectSize,
// C_GetAttributeValue, C_SetAttributeValue.
#include "core/object_service.h"
#include "entry/entry_guard.h"
#include "objects/attribute_policy.h"
#include "objects/object_factory.h"
#include "objects/template_reader.h"

using namespace ztsoft;

namespace {

bool SoLoggedIn(core::Module& module, const core::Session& session) {
  return module.TokenOf(session.slot).Login() == core::LoginState::SecurityOfficer;
}

// Stores an object made from a template that may hold a private value in the clear, and
// wipes that clear copy whatever happens.
CK_OBJECT_HANDLE StoreAndWipe(core::ObjectService& objects, objects::AttributeSet& object) {
  struct WipeOnExit {
    objects::AttributeSet& object;
    ~WipeOnExit() {
      if (objects::ObjectClass(object) == CKO_PRIVATE_KEY) object.WipeValue(CKA_VALUE);
    }
  } wipe{object};
  return objects.Create(object);
}

}  // namespace

ZT_ENTRY CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                              CK_OBJECT_HANDLE_PTR phObject) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    if (phObject == nullptr) return CKR_ARGUMENTS_BAD;
    core::ObjectService objects(module, session);
    objects::AttributeSet request = objects::ReadTemplate(pTemplate, ulCount);
    objects::AttributeSet object;
    try {
      object = objects::BuildCreatedObject(request, SoLoggedIn(module, session));
    } catch (...) {
      request.WipeValue(CKA_VALUE);
      throw;
    }
    request.WipeValue(CKA_VALUE);
    *phObject = StoreAndWipe(objects, object);
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_CopyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                            CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    if (phNewObject == nullptr) return CKR_ARGUMENTS_BAD;
    core::ObjectService objects(module, session);
    core::LoadedObject source = objects.Load(hObject);
    objects::AttributeSet changes = objects::ReadTemplate(pTemplate, ulCount);
    FailUnless(source.attributes.BoolOr(CKA_COPYABLE, true), CKR_ACTION_PROHIBITED);
    objects::AttributeSet clear = objects.Unsealed(source);
    objects::AttributeSet copy;
    try {
      copy = objects::ApplyChanges(clear, changes, true, SoLoggedIn(module, session));
    } catch (...) {
      clear.WipeValue(CKA_VALUE);
      throw;
    }
    if (objects::ObjectClass(clear) == CKO_PRIVATE_KEY) clear.WipeValue(CKA_VALUE);
    *phNewObject = StoreAndWipe(objects, copy);
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    core::ObjectService objects(module, session);
    objects.Destroy(objects.Load(hObject));
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    if (pulSize == nullptr) return CKR_ARGUMENTS_BAD;
    core::ObjectService objects(module, session);
    *pulSize = objects.View(hObject).Encode().size();
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                   CK_ULONG ulCount) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    core::ObjectService objects(module, session);
    const objects::AttributeSet& object = objects.View(hObject);
    uint32_t classBit = objects::ClassBitOf(objects::ObjectClass(object));
    return objects::FillTemplate(object, classBit, pTemplate, ulCount);
  });
}

ZT_ENTRY CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                   CK_ULONG ulCount) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    core::ObjectService objects(module, session);
    core::LoadedObject object = objects.Load(hObject);
    objects::AttributeSet changes = objects::ReadTemplate(pTemplate, ulCount);
    objects.Replace(object, objects::ApplyChanges(object.attributes, changes, false, SoLoggedIn(module, session)));
    return CKR_OK;
  });
}

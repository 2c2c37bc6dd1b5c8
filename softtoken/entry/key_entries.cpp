// Key generation: C_GenerateKeyPair with CKM_GOSTR3410_KEY_PAIR_GEN (GOST R 34.10-2001 and
// 2012-256 keys) or CKM_GOSTR3410_512_KEY_PAIR_GEN (2012-512 keys).
#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include "core/object_service.h"
#include "entry/entry_guard.h"
#include "objects/object_factory.h"
#include "objects/template_reader.h"

using namespace ztsoft;

ZT_ENTRY CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                 CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,
                                 CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,
                                 CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    if (pMechanism == nullptr || phPublicKey == nullptr || phPrivateKey == nullptr) return CKR_ARGUMENTS_BAD;
    if (pMechanism->mechanism != CKM_GOSTR3410_KEY_PAIR_GEN &&
        pMechanism->mechanism != CKM_GOSTR3410_512_KEY_PAIR_GEN) {
      return CKR_MECHANISM_INVALID;
    }
    if (pMechanism->pParameter != nullptr || pMechanism->ulParameterLen != 0) return CKR_MECHANISM_PARAM_INVALID;
    core::ObjectService objects(module, session);
    bool so = module.TokenOf(session.slot).Login() == core::LoginState::SecurityOfficer;
    objects::KeyPairPlan plan = objects::PlanKeyPair(
        pMechanism->mechanism, objects::ReadTemplate(pPublicKeyTemplate, ulPublicKeyAttributeCount),
        objects::ReadTemplate(pPrivateKeyTemplate, ulPrivateKeyAttributeCount), so);
    crypto::GostKeyPair pair = crypto::GenerateKeyPair(plan.kind);
    plan.publicKey.Set(CKA_VALUE, pair.publicKey);
    plan.privateKey.Set(core::kPublicValueOfPrivateKey, pair.publicKey);
    plan.privateKey.Set(CKA_VALUE,
                        objects::Bytes(pair.privateKey.data(), pair.privateKey.data() + pair.privateKey.size()));
    struct WipeOnExit {
      objects::AttributeSet& key;
      ~WipeOnExit() { key.WipeValue(CKA_VALUE); }
    } wipe{plan.privateKey};
    auto [publicHandle, privateHandle] = objects.CreatePair(plan.publicKey, plan.privateKey);
    *phPublicKey = publicHandle;
    *phPrivateKey = privateHandle;
    return CKR_OK;
  });
}

// Digests and random numbers: C_DigestInit, C_Digest, C_DigestUpdate, C_DigestFinal,
// C_GenerateRandom, C_SeedRandom.
#include "core/signing.h"
#include "entry/entry_guard.h"
#include "entry/operation_scope.h"

using namespace ztsoft;

namespace {

// C_Digest and C_DigestFinal: the digest into the caller's buffer by the two-call convention.
CK_RV DigestInto(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,
                 CK_ULONG_PTR pulDigestLen) {
  return entry::WithSession(hSession, [&](core::Module&, core::Session& session) -> CK_RV {
    return entry::FinishInto(session.digest, pData, ulDataLen, pDigest, pulDigestLen,
                             core::DigestSizeOf(session.digest), core::FinishDigest);
  });
}

}  // namespace

ZT_ENTRY CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism) {
  return entry::WithSession(hSession, [&](core::Module&, core::Session& session) -> CK_RV {
    if (session.digest) return CKR_OPERATION_ACTIVE;
    session.digest = core::StartDigest(core::CheckedMechanism(pMechanism, true));
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,
                        CK_ULONG_PTR pulDigestLen) {
  return DigestInto(hSession, pData, ulDataLen, pDigest, pulDigestLen);
}

ZT_ENTRY CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return entry::AppendPartTo(hSession, &core::Session::digest, pPart, ulPartLen);
}

ZT_ENTRY CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  return DigestInto(hSession, nullptr, 0, pDigest, pulDigestLen);
}

ZT_ENTRY CK_RV C_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pRandomData, CK_ULONG ulRandomLen) {
  return entry::WithSession(hSession, [&](core::Module&, core::Session&) -> CK_RV {
    if (pRandomData == nullptr && ulRandomLen != 0) return CKR_ARGUMENTS_BAD;
    if (ulRandomLen != 0) crypto::FillRandom(pRandomData, ulRandomLen);
    return CKR_OK;
  });
}

// NOLINTNEXTLINE(readability-non-const-parameter): the PKCS#11 header declares pSeed without const
ZT_ENTRY CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen) {
  return entry::WithSession(hSession, [&](core::Module&, core::Session&) -> CK_RV {
    if (pSeed == nullptr && ulSeedLen != 0) return CKR_ARGUMENTS_BAD;
    return CKR_RANDOM_SEED_NOT_SUPPORTED;
  });
}

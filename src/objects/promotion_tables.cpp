// The promotion tables of object retrieval.
#include "objects/promotion_tables.h"

#include "objects/object_classes.h"
#include "runtime/allocation_registry.h"
#include "runtime/sorted_table.h"

namespace zt {
namespace {

#define ZT_PROMOTED_LABEL(className) "ZtSession::GetObjectAttributes_CK_OBJECT_HANDLE_ZtObject**_" #className

template <typename C>
TrackedObject<ZtObject> MakePromoted(const char* label, const ZtObject& source) {
  return NewTracked<C>(label, source);
}

constexpr ZtPromotion kClassPromotions[] = {
    {CKO_DATA, CKA_VALUE, ZT_PROMOTED_LABEL(ZtData), &MakePromoted<ZtData>},
    {CKO_CERTIFICATE, CKA_CERTIFICATE_TYPE, ZT_PROMOTED_LABEL(ZtCertificate), &MakePromoted<ZtCertificate>},
    {CKO_PUBLIC_KEY, CKA_KEY_TYPE, ZT_PROMOTED_LABEL(ZtPublicKey), &MakePromoted<ZtPublicKey>},
    {CKO_PRIVATE_KEY, CKA_KEY_TYPE, ZT_PROMOTED_LABEL(ZtPrivateKey), &MakePromoted<ZtPrivateKey>},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, ZT_PROMOTED_LABEL(ZtSecretKey), &MakePromoted<ZtSecretKey>},
    {CKO_DOMAIN_PARAMETERS, CKA_KEY_TYPE, ZT_PROMOTED_LABEL(ZtDomainParameters), &MakePromoted<ZtDomainParameters>},
};

constexpr ZtPromotion kCertificatePromotions[] = {
    {CKC_X_509, CKA_VALUE, ZT_PROMOTED_LABEL(ZtX509PKCertificate), &MakePromoted<ZtX509PKCertificate>},
    {CKC_X_509_ATTR_CERT, CKA_VALUE, ZT_PROMOTED_LABEL(ZtX509ACertificate), &MakePromoted<ZtX509ACertificate>},
    {CKC_WTLS, CKA_VALUE, ZT_PROMOTED_LABEL(ZtWTLSCertificate), &MakePromoted<ZtWTLSCertificate>},
};

#undef ZT_PROMOTED_LABEL

}  // namespace

std::span<const ZtPromotion> ClassPromotions() { return kClassPromotions; }
std::span<const ZtPromotion> CertificatePromotions() { return kCertificatePromotions; }

const ZtPromotion* FindPromotion(std::span<const ZtPromotion> table, CK_ULONG value) {
  return FindSorted(table, &ZtPromotion::value, value);
}

}  // namespace zt

// Prepares a token for the comparisons: on the store of ZTPKCS11_STORE, initialises a token
// (label "compare", the default PINs) when the store has none, then adds containers as
// libztcore makes them (a GOST key pair with the container's name as CKA_ID and label) in
// one logged-in session, so that filling a large token costs one login.
//   bench_fill_token MODULE CONTAINERS [FIRST]   (containers FIRST .. FIRST+CONTAINERS-1)
#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "pkcs11_module.h"

namespace {

const std::vector<CK_BYTE> kCryptoProA = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01};

CK_SLOT_ID TokenSlot(ztbench::Pkcs11Module& module) {
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ztbench::Check(module->C_GetSlotList(CK_TRUE, slots, &count), "C_GetSlotList");
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_TOKEN_INFO info{};
    if (module->C_GetTokenInfo(slots[i], &info) == CKR_OK && (info.flags & CKF_USER_PIN_INITIALIZED) != 0) {
      return slots[i];
    }
  }
  return module.InitialiseToken("compare", ZT_DEFAULT_SO_PIN, ZT_DEFAULT_USER_PIN);
}

void AddContainer(ztbench::Pkcs11Module& module, CK_SESSION_HANDLE session, const std::string& name) {
  CK_BBOOL yes = CK_TRUE;
  auto keyTemplate = [&](CK_ATTRIBUTE_TYPE usage) {
    return std::vector<CK_ATTRIBUTE>{
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_GOSTR3410_PARAMS, const_cast<CK_BYTE*>(kCryptoProA.data()), kCryptoProA.size()},
        {CKA_ID, const_cast<char*>(name.data()), name.size()},
        {CKA_LOCAL, &yes, sizeof yes},
        {usage, &yes, sizeof yes},
        {CKA_DERIVE, &yes, sizeof yes},
        {CKA_LABEL, const_cast<char*>(name.data()), name.size()},
    };
  };
  std::vector<CK_ATTRIBUTE> publicKey = keyTemplate(CKA_ENCRYPT);
  std::vector<CK_ATTRIBUTE> privateKey = keyTemplate(CKA_DECRYPT);
  CK_MECHANISM mechanism{CKM_GOSTR3410_KEY_PAIR_GEN, nullptr, 0};
  CK_OBJECT_HANDLE pub = CK_INVALID_HANDLE;
  CK_OBJECT_HANDLE priv = CK_INVALID_HANDLE;
  ztbench::Check(module->C_GenerateKeyPair(session, &mechanism, publicKey.data(), publicKey.size(), privateKey.data(),
                                           privateKey.size(), &pub, &priv),
                 "C_GenerateKeyPair");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODULE CONTAINERS [FIRST]\n", argv[0]);
    return 2;
  }
  try {
    const long containers = std::strtol(argv[2], nullptr, 10);
    const long first = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    ztbench::Pkcs11Module module(argv[1]);
    CK_SLOT_ID slot = TokenSlot(module);
    CK_SESSION_HANDLE session = module.OpenUserSession(slot, ZT_DEFAULT_USER_PIN);
    for (long i = first; i < first + containers; ++i) AddContainer(module, session, "container-" + std::to_string(i));
    module->C_CloseSession(session);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_fill_token: %s\n", error.what());
    return 1;
  }
}

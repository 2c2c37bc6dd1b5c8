// The GOST engine through EVP for the benchmark's reference measurements.

// The engine interface is deprecated in OpenSSL 3; this benchmark file uses it on purpose.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "engine_reference.h"

#include <openssl/engine.h>
#include <openssl/obj_mac.h>

#include <stdexcept>

namespace ztbench {

EngineReference::EngineReference() {
  ENGINE* engine = ENGINE_by_id("gost");
  if (engine == nullptr || ENGINE_init(engine) != 1) throw std::runtime_error("the GOST engine cannot be loaded");
  ENGINE_free(engine);
  // Made GOST keys need the engine's key methods found by type, as the token registers
  // them when it loads the engine (which it does only at its first GOST operation).
  ENGINE_register_pkey_asn1_meths(engine);
  ENGINE_register_pkey_meths(engine);
  engine_ = engine;
}

EVP_PKEY* EngineReference::GenerateKey() const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(NID_id_GostR3410_2001, static_cast<ENGINE*>(engine_));
  EVP_PKEY* key = nullptr;
  const bool made = ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0 &&
                    EVP_PKEY_CTX_ctrl_str(ctx, "paramset", "A") > 0 && EVP_PKEY_keygen(ctx, &key) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!made) throw std::runtime_error("engine key generation failed");
  return key;
}

std::vector<uint8_t> EngineReference::Sign(EVP_PKEY* key, const std::vector<uint8_t>& digest) const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, static_cast<ENGINE*>(engine_));
  std::vector<uint8_t> signature(64);
  std::size_t length = signature.size();
  const bool signed_ = ctx != nullptr && EVP_PKEY_sign_init(ctx) > 0 &&
                       EVP_PKEY_sign(ctx, signature.data(), &length, digest.data(), digest.size()) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!signed_) throw std::runtime_error("engine signing failed");
  return signature;
}

}  // namespace ztbench

// Every use of the OpenSSL GOST engine: loading it once per process, GOST R 34.10-2001 and
// 34.10-2012 key generation, signing and verification, GOST R 34.11-94 and 34.11-2012
// digests, and EVP_PKEY objects built from stored key values. Moving to a provider touches
// only this file.
//
// Byte orders: the private scalar and both public coordinates are little-endian values of
// the key's size (32 bytes, 64 for 2012-512; the public key is X || Y, the content of a
// certificate's subjectPublicKey); a signature is s || r, each big-endian of the same size,
// which is what the engine produces and what CKM_GOSTR3410 and CKM_GOSTR3410_512 use. The
// digest is passed to the engine exactly as the hash outputs it, so signatures verify with
// `openssl dgst -md_gost94 -verify` (or -md_gost12_256, -md_gost12_512).

// The engine and EC_KEY interfaces are deprecated in OpenSSL 3; this file is their one user.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/ec.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <array>
#include <mutex>
#include <string>

#include "crypto/gost_crypto.h"
#include "crypto/gost_signing_key.h"
#include "crypto/openssl_errors.h"
#include "crypto/openssl_handles.h"

namespace ztsoft::crypto {
namespace {

using EcPointPtr = OpenSslPtr<EC_POINT, EC_POINT_free>;

// The engine's names for the parameter sets, in the order of GostParamSet; each key type's
// "paramset" control reads them in its own namespace (the 512-bit sets are A to C there).
constexpr std::array<const char*, 12> kEngineParamSetNames = {"A",   "B",   "C",   "XA", "XB", "TCA",
                                                              "TCB", "TCC", "TCD", "A",  "B",  "C"};

const char* EngineParamSetName(GostKeyKind kind) {
  const auto index = static_cast<std::size_t>(kind.paramSet);
  if (index >= kEngineParamSetNames.size() || !ParamSetFits(kind.algorithm, kind.paramSet)) {
    throw CryptoError("the parameter set is not one of the key's algorithm");
  }
  // cppcheck-suppress CastIntegerToAddressAtReturn ; cppcheck 2.10 misreads an element of a std::array of pointers
  return kEngineParamSetNames[index];
}

int KeyTypeNid(GostAlgorithm algorithm) {
  switch (algorithm) {
    case GostAlgorithm::R3410_2001:
      return NID_id_GostR3410_2001;
    case GostAlgorithm::R3410_2012_256:
      return NID_id_GostR3410_2012_256;
    case GostAlgorithm::R3410_2012_512:
      return NID_id_GostR3410_2012_512;
  }
  throw CryptoError("unknown GOST algorithm");
}

// The engine's digests, in the order of GostDigest.
constexpr std::array<int, 3> kDigestNids = {NID_id_GostR3411_94, NID_id_GostR3411_2012_256, NID_id_GostR3411_2012_512};

[[noreturn]] void FailWithOpenSsl(const std::string& what) {
  const std::string reasons = TakeOpenSslErrors();
  throw CryptoError(reasons.empty() ? what : what + ": " + reasons);
}

struct LoadedEngine {
  ENGINE* engine = nullptr;                                 // a functional reference kept for the life of the process
  std::array<const EVP_MD*, kDigestNids.size()> digests{};  // by GostDigest
  std::string failure;
};

LoadedEngine LoadEngine() {
  LoadedEngine loaded;
  // ENGINE_by_id loads engines-3/gost.so through the dynamic engine when it is not built in.
  OPENSSL_init_crypto(OPENSSL_INIT_ENGINE_DYNAMIC, nullptr);
  ENGINE* engine = ENGINE_by_id("gost");
  if (engine == nullptr) {
    loaded.failure = "the OpenSSL GOST engine \"gost\" cannot be loaded: " + TakeOpenSslErrors();
    return loaded;
  }
  const bool initialised = ENGINE_init(engine) == 1;
  ENGINE_free(engine);  // the functional reference from ENGINE_init keeps it alive
  if (!initialised) {
    loaded.failure = "the OpenSSL GOST engine cannot be initialised: " + TakeOpenSslErrors();
    return loaded;
  }
  // Registered (not made the default) so that OpenSSL finds the GOST key types and
  // digest when it decodes keys and verifies requests; nothing else changes.
  ENGINE_register_pkey_asn1_meths(engine);
  ENGINE_register_pkey_meths(engine);
  ENGINE_register_digests(engine);
  for (std::size_t i = 0; i < kDigestNids.size(); ++i) {
    loaded.digests[i] = ENGINE_get_digest(engine, kDigestNids[i]);
    if (loaded.digests[i] == nullptr) {
      loaded.failure =
          std::string("the OpenSSL GOST engine offers no ") + OBJ_nid2sn(kDigestNids[i]) + ": " + TakeOpenSslErrors();
      return loaded;
    }
  }
  loaded.engine = engine;
  ERR_clear_error();
  return loaded;
}

// The engine leaks curve groups when keys or parameters are generated in several threads at
// once (seen with libengine-gost-openssl 3.0.1 under LeakSanitizer); those steps take turns.
// Signing and verification, the work that matters for throughput, still run side by side.
std::mutex& GenerationMutex() {
  static std::mutex mutex;
  return mutex;
}

const LoadedEngine& Engine() {
  static LoadedEngine loaded;
  static std::once_flag once;
  std::call_once(once, [] { loaded = LoadEngine(); });
  if (loaded.engine == nullptr) throw CryptoError(loaded.failure);
  return loaded;
}

const EVP_MD* DigestMethod(GostDigest digest) {
  const auto index = static_cast<std::size_t>(digest);
  if (index >= kDigestNids.size()) throw CryptoError("unknown GOST digest");
  return Engine().digests[index];
}

PkeyCtxPtr NewGostContext(GostAlgorithm algorithm) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(KeyTypeNid(algorithm), Engine().engine));
  if (!ctx) FailWithOpenSsl("no GOST key context");
  return ctx;
}

BignumPtr LittleEndianNumber(const uint8_t* bytes, std::size_t size) {
  BignumPtr number(BN_lebin2bn(bytes, static_cast<int>(size), nullptr));
  if (!number) FailWithOpenSsl("out of memory for a number");
  return number;
}

// Generates parameters or a key of the set: start is EVP_PKEY_paramgen_init or
// EVP_PKEY_keygen_init, generate the matching EVP_PKEY_paramgen or EVP_PKEY_keygen, which
// takes its turn with the other generations.
PkeyPtr Generate(GostKeyKind kind, int (*start)(EVP_PKEY_CTX*), int (*generate)(EVP_PKEY_CTX*, EVP_PKEY**),
                 const char* cannotStart, const char* failed) {
  const char* paramSetName = EngineParamSetName(kind);
  PkeyCtxPtr ctx = NewGostContext(kind.algorithm);
  if (start(ctx.get()) <= 0 || EVP_PKEY_CTX_ctrl_str(ctx.get(), "paramset", paramSetName) <= 0) {
    FailWithOpenSsl(cannotStart);
  }
  EVP_PKEY* raw = nullptr;
  const std::lock_guard<std::mutex> turn(GenerationMutex());
  if (generate(ctx.get(), &raw) <= 0) FailWithOpenSsl(failed);
  return PkeyPtr(raw);
}

// A key that holds only the domain parameters of the set.
PkeyPtr ParametersOnly(GostKeyKind kind) {
  return Generate(kind, EVP_PKEY_paramgen_init, EVP_PKEY_paramgen, "GOST parameters cannot be set",
                  "GOST parameters cannot be made");
}

EC_KEY* EcKeyOf(const PkeyPtr& pkey) {
  auto* ec = static_cast<EC_KEY*>(EVP_PKEY_get0(pkey.get()));
  if (ec == nullptr) FailWithOpenSsl("the GOST key has no curve key");
  return ec;
}

// Sets the public point X || Y (little-endian, each half of the value); false when it is
// not a point of the curve.
bool SetPublicPoint(EC_KEY* ec, ByteView publicKey, std::size_t scalarSize, BN_CTX* bnCtx) {
  if (publicKey.size() != 2 * scalarSize) return false;
  const EC_GROUP* group = EC_KEY_get0_group(ec);
  BignumPtr x = LittleEndianNumber(publicKey.data(), scalarSize);
  BignumPtr y = LittleEndianNumber(publicKey.data() + scalarSize, scalarSize);
  BignumPtr p(BN_new());
  EcPointPtr point(EC_POINT_new(group));
  if (!p || !point || EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, bnCtx) != 1) {
    FailWithOpenSsl("the curve cannot be read");
  }
  // Coordinates must be reduced; OpenSSL alone would quietly reduce them.
  if (BN_cmp(x.get(), p.get()) >= 0 || BN_cmp(y.get(), p.get()) >= 0 ||
      EC_POINT_set_affine_coordinates(group, point.get(), x.get(), y.get(), bnCtx) != 1 ||
      EC_KEY_set_public_key(ec, point.get()) != 1) {
    ERR_clear_error();
    return false;
  }
  return true;
}

// Sets the secret scalar (little-endian); false unless 0 < d < q.
bool SetPrivateScalar(EC_KEY* ec, const SecretBytes& privateKey, std::size_t scalarSize) {
  if (privateKey.size() != scalarSize) return false;
  BignumPtr d = LittleEndianNumber(privateKey.data(), privateKey.size());
  const BIGNUM* order = EC_GROUP_get0_order(EC_KEY_get0_group(ec));
  if (BN_is_zero(d.get()) || order == nullptr || BN_cmp(d.get(), order) >= 0 ||
      EC_KEY_set_private_key(ec, d.get()) != 1) {
    ERR_clear_error();
    return false;
  }
  return true;
}

// A key of the set from stored values; null with *invalid set when a value is not a key.
PkeyPtr BuildKey(GostKeyKind kind, const SecretBytes* privateKey, ByteView publicKey, std::string* invalid) {
  PkeyPtr pkey = ParametersOnly(kind);
  EC_KEY* ec = EcKeyOf(pkey);
  BnCtxPtr bnCtx(BN_CTX_new());
  if (!bnCtx) FailWithOpenSsl("out of memory for a number context");
  const std::size_t scalarSize = PrivateKeySize(kind.algorithm);
  if (!publicKey.empty() && !SetPublicPoint(ec, publicKey, scalarSize, bnCtx.get())) {
    *invalid = "the public key is not " + std::to_string(2 * scalarSize) + " bytes of a point of the curve";
    return nullptr;
  }
  if (privateKey != nullptr && !SetPrivateScalar(ec, *privateKey, scalarSize)) {
    *invalid = "the private key is not a " + std::to_string(scalarSize) + "-byte scalar of the curve";
    return nullptr;
  }
  return pkey;
}

void WriteLittleEndian(const BIGNUM* number, uint8_t* out, std::size_t size) {
  if (BN_bn2lebinpad(number, out, static_cast<int>(size)) != static_cast<int>(size)) {
    FailWithOpenSsl("a key value does not fit its size");
  }
}

}  // namespace

void EnsureCryptoReady() { Engine(); }

const EVP_MD* GostR3411_94() { return DigestMethod(GostDigest::R3411_94); }

const EVP_MD* GostDigestMethod(GostDigest digest) { return DigestMethod(digest); }

PkeyPtr MakeGostKeyPair(GostKeyKind kind, const SecretBytes& privateKey, ByteView publicKey) {
  if (publicKey.empty()) throw InvalidKeyError("the public key is missing");
  std::string invalid;
  PkeyPtr pkey = BuildKey(kind, &privateKey, publicKey, &invalid);
  if (!pkey) throw InvalidKeyError(invalid);
  return pkey;
}

GostKeyPair GenerateKeyPair(GostKeyKind kind) {
  const PkeyPtr pkey = Generate(kind, EVP_PKEY_keygen_init, EVP_PKEY_keygen, "GOST key generation cannot start",
                                "GOST key generation failed");
  const EC_KEY* ec = EcKeyOf(pkey);
  const BIGNUM* scalar = EC_KEY_get0_private_key(ec);
  const EC_POINT* point = EC_KEY_get0_public_key(ec);
  BignumPtr x(BN_new());
  BignumPtr y(BN_new());
  if (scalar == nullptr || point == nullptr || !x || !y ||
      EC_POINT_get_affine_coordinates(EC_KEY_get0_group(ec), point, x.get(), y.get(), nullptr) != 1) {
    FailWithOpenSsl("the generated GOST key cannot be read");
  }
  const std::size_t scalarSize = PrivateKeySize(kind.algorithm);
  GostKeyPair pair{SecretBytes(scalarSize), Bytes(2 * scalarSize)};
  WriteLittleEndian(scalar, pair.privateKey.data(), scalarSize);
  WriteLittleEndian(x.get(), pair.publicKey.data(), scalarSize);
  WriteLittleEndian(y.get(), pair.publicKey.data() + scalarSize, scalarSize);
  return pair;
}

Bytes SignDigest(GostKeyKind kind, const SecretBytes& privateKey, ByteView publicKey, ByteView digest) {
  if (digest.size() != DigestSize(DigestOf(kind.algorithm))) throw CryptoError("the digest is not of the key's size");
  std::string invalid;
  // The engine signs with the scalar alone; the public point, when given, is checked too.
  PkeyPtr pkey = BuildKey(kind, &privateKey, publicKey, &invalid);
  if (!pkey) throw InvalidKeyError(invalid);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(pkey.get(), Engine().engine));
  Bytes signature(SignatureSize(kind.algorithm));
  std::size_t length = signature.size();
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
      EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest.data(), digest.size()) <= 0 ||
      length != signature.size()) {
    FailWithOpenSsl("GOST signing failed");
  }
  return signature;
}

bool VerifyDigest(GostKeyKind kind, ByteView publicKey, ByteView digest, ByteView signature) {
  if (digest.size() != DigestSize(DigestOf(kind.algorithm)) || signature.size() != SignatureSize(kind.algorithm) ||
      publicKey.empty()) {
    return false;
  }
  std::string invalid;
  PkeyPtr pkey = BuildKey(kind, nullptr, publicKey, &invalid);
  if (!pkey) return false;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(pkey.get(), Engine().engine));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) <= 0) FailWithOpenSsl("GOST verification cannot start");
  const bool valid = EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
  ERR_clear_error();  // a wrong signature leaves its reason in the queue
  return valid;
}

Bytes Digest(GostDigest which, ByteView data) {
  const EVP_MD* method = DigestMethod(which);
  MdCtxPtr ctx(EVP_MD_CTX_new());
  Bytes digest(DigestSize(which));
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), method, Engine().engine) != 1 ||
      (!data.empty() && EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1) ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
    FailWithOpenSsl("the GOST digest failed");
  }
  return digest;
}

Bytes DigestGostR3411_94(ByteView data) { return Digest(GostDigest::R3411_94, data); }

}  // namespace ztsoft::crypto

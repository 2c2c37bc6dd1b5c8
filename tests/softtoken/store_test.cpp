// The store: objects survive C_Finalize and the process, other processes' changes are
// seen at once, concurrent processes lose nothing, no secret rests in the clear, and a
// process exits cleanly whatever order its exit handlers call the module in.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "other_process.h"
#include "softtoken_fixture.h"

namespace zt::test {
namespace {

bool CreateLabelledData(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const std::string& label) {
  Template t;
  t.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true).Bool(CKA_PRIVATE, true).Text(CKA_LABEL, label);
  CK_OBJECT_HANDLE handle = 0;
  return f->C_CreateObject(session, t.data(), t.size(), &handle) == CKR_OK;
}

class SoftTokenStore : public SoftTokenTest {
 public:
  std::set<std::string> Labels() {
    std::set<std::string> labels;
    for (CK_OBJECT_HANDLE handle : Find(Template().Ulong(CKA_CLASS, CKO_DATA))) {
      Bytes label = ReadOk(handle, CKA_LABEL);
      labels.emplace(label.begin(), label.end());
    }
    return labels;
  }
};

TEST_F(SoftTokenStore, ObjectsSurviveFinalizeAndTheProcess) {
  ASSERT_EQ(Login(), CKR_OK);
  GenerateContainer("durable");
  CreateData("kept", true, true);
  CreateData("session only", false);
  ASSERT_EQ(Fn()->C_Finalize(nullptr), CKR_OK);
  pid_t child = Spawn([](CK_FUNCTION_LIST* f) {
    CK_SESSION_HANDLE session = 0;
    if (!OpenAndLogIn(f, &session)) return false;
    bool created = CreateLabelledData(f, session, "from the child");
    return f->C_Finalize(nullptr) == CKR_OK && created;
  });
  ASSERT_TRUE(Succeeded(child));
  ASSERT_EQ(Fn()->C_Initialize(nullptr), CKR_OK);
  session_ = OpenSession();
  ASSERT_EQ(Login(), CKR_OK);
  EXPECT_EQ(Labels(), (std::set<std::string>{"kept", "from the child"}));
  auto keys = Find(Template().Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Text(CKA_ID, "durable"));
  ASSERT_EQ(keys.size(), 1u);
  auto publicKeys = Find(Template().Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Text(CKA_ID, "durable"));
  ASSERT_EQ(publicKeys.size(), 1u);
  Bytes signature;
  ASSERT_EQ(Sign(CKM_GOSTR3410, keys[0], Bytes(32, 3), &signature), CKR_OK);
  EXPECT_EQ(Verify(CKM_GOSTR3410, publicKeys[0], Bytes(32, 3), signature), CKR_OK);
}

TEST_F(SoftTokenStore, ChangesOfAnotherProcessAreSeenByTheNextCall) {
  std::string copy = ModuleCopy(*store_);
  ASSERT_EQ(Login(), CKR_OK);
  CK_OBJECT_HANDLE mine = CreateData("mine", true, true);
  ASSERT_TRUE(Succeeded(Spawn(
      [](CK_FUNCTION_LIST* f) {
        CK_SESSION_HANDLE session = 0;
        if (!OpenAndLogIn(f, &session) || !CreateLabelledData(f, session, "theirs")) return false;
        // And the other process removes this process's object.
        CK_OBJECT_HANDLE handle = FindByLabel(f, session, "mine");
        bool destroyed = handle != CK_INVALID_HANDLE && f->C_DestroyObject(session, handle) == CKR_OK;
        return f->C_Finalize(nullptr) == CKR_OK && destroyed;
      },
      copy)));
  EXPECT_EQ(Labels(), std::set<std::string>{"theirs"});
  Bytes value;
  EXPECT_EQ(Read(mine, CKA_LABEL, &value), CKR_OBJECT_HANDLE_INVALID);
}

TEST_F(SoftTokenStore, AFreshStartOfTheTokenByAnotherProcessEndsThisLogin) {
  std::string copy = ModuleCopy(*store_);
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("before");
  ASSERT_TRUE(Succeeded(Spawn(
      [](CK_FUNCTION_LIST* f) {
        std::string so = kDefaultSoPin;
        std::string label = PaddedLabel("fresh");
        return f->C_Initialize(nullptr) == CKR_OK &&
               f->C_InitToken(0, reinterpret_cast<CK_UTF8CHAR*>(so.data()), so.size(),
                              reinterpret_cast<CK_UTF8CHAR*>(label.data())) == CKR_OK &&
               f->C_Finalize(nullptr) == CKR_OK;
      },
      copy)));
  // The old token key must not seal anything into the new token.
  Template key;
  key.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Ulong(CKA_KEY_TYPE, CKK_GOSTR3410).Bool(CKA_TOKEN, true);
  key.Data(CKA_GOSTR3410_PARAMS, kCryptoProA).Data(CKA_VALUE, Bytes(32, 9));
  Create(key, CKR_USER_NOT_LOGGED_IN);
  Bytes value;
  EXPECT_EQ(Read(priv, CKA_LABEL, &value), CKR_OBJECT_HANDLE_INVALID);
}

TEST_F(SoftTokenStore, ConcurrentProcessesLoseNothing) {
  ASSERT_EQ(Fn()->C_Finalize(nullptr), CKR_OK);
  constexpr int kChildren = 4;
  constexpr int kObjectsEach = 10;
  std::vector<pid_t> children;
  children.reserve(kChildren);
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(Spawn([c](CK_FUNCTION_LIST* f) {
      CK_SESSION_HANDLE session = 0;
      if (!OpenAndLogIn(f, &session)) return false;
      for (int i = 0; i < kObjectsEach; ++i) {
        if (!CreateLabelledData(f, session, "child " + std::to_string(c) + " object " + std::to_string(i)))
          return false;
      }
      return f->C_Finalize(nullptr) == CKR_OK;
    }));
  }
  for (pid_t child : children) EXPECT_TRUE(Succeeded(child));
  ASSERT_EQ(Fn()->C_Initialize(nullptr), CKR_OK);
  session_ = OpenSession();
  ASSERT_EQ(Login(), CKR_OK);
  EXPECT_EQ(Labels().size(), static_cast<std::size_t>(kChildren * kObjectsEach));
}

// Every byte of every file of the store, the SQLite journal files included.
Bytes StoreContents(const std::string& directory) {
  Bytes all;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return all;
  // cppcheck-suppress readdirCalled ; readdir_r is deprecated: readdir is safe on a stream of its own
  while (const dirent* entry = readdir(dir)) {
    std::string path = directory + "/" + entry->d_name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    EXPECT_EQ(info.st_mode & 077, 0u) << path << " is open to others";
    Bytes file = ReadFile(path);
    all.insert(all.end(), file.begin(), file.end());
  }
  closedir(dir);
  return all;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST_F(SoftTokenStore, StoreFilesHoldNoPinAndNoPrivateKeyInTheClear) {
  ASSERT_EQ(Login(), CKR_OK);
  Bytes scalar = {0x3c, 0x91, 0x5e, 0x07, 0xa8, 0x42, 0xd1, 0x6b, 0x19, 0xf4, 0x2e, 0x85, 0x77, 0x0a, 0xc3, 0x58,
                  0x64, 0xbe, 0x0d, 0x92, 0x31, 0xe7, 0x4a, 0x1f, 0xb6, 0x28, 0x5d, 0x93, 0x6e, 0xc0, 0x17, 0x05};
  Template key;
  key.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Ulong(CKA_KEY_TYPE, CKK_GOSTR3410).Bool(CKA_TOKEN, true);
  key.Data(CKA_GOSTR3410_PARAMS, kCryptoProA).Text(CKA_ID, "imported").Data(CKA_VALUE, scalar);
  Create(key);
  GenerateContainer("generated");
  ASSERT_EQ(Fn()->C_Finalize(nullptr), CKR_OK);
  Bytes contents = StoreContents(store_->Directory() + "/store");
  ASSERT_GT(contents.size(), 0u);
  ASSERT_TRUE(Contains(contents, ToBytes("imported")));  // the search reaches the objects
  EXPECT_FALSE(Contains(contents, ToBytes(kDefaultUserPin)));
  EXPECT_FALSE(Contains(contents, ToBytes(kDefaultSoPin)));
  EXPECT_FALSE(Contains(contents, scalar));
  Bytes reversed(scalar.rbegin(), scalar.rend());
  EXPECT_FALSE(Contains(contents, reversed));
  EXPECT_FALSE(Contains(contents, Bytes(scalar.begin(), scalar.begin() + 12)));
  ASSERT_EQ(Fn()->C_Initialize(nullptr), CKR_OK);
}

// The exit handler of a child: calls made after the module's static destructors and
// OpenSSL's own exit cleanup have run (it is registered before the module is loaded, so
// it runs after them).
Pkcs11Module* gLateModule = nullptr;
CK_FUNCTION_LIST* gLateFunctions = nullptr;
CK_SESSION_HANDLE gLateSession = 0;
bool gFinalizeFirst = false;

void LateCalls() {
  CK_FUNCTION_LIST* f = gLateFunctions;
  if (gFinalizeFirst) {
    f->C_Finalize(nullptr);
    if (f->C_Logout(gLateSession) != CKR_CRYPTOKI_NOT_INITIALIZED) _exit(3);
    if (f->C_CloseSession(gLateSession) != CKR_CRYPTOKI_NOT_INITIALIZED) _exit(4);
  } else {
    f->C_Logout(gLateSession);
    f->C_CloseSession(gLateSession);
    if (f->C_Finalize(nullptr) != CKR_OK) _exit(5);
  }
}

TEST(SoftTokenExit, LateCallsAtProcessExitAreSafe) {
  FreshTokenStore store;
  for (bool finalizeFirst : {true, false}) {
    pid_t child = fork();
    if (child == 0) {
      gFinalizeFirst = finalizeFirst;
      std::atexit(LateCalls);
      // Left loaded on purpose: the process exits with the module still in use.
      gLateModule = new Pkcs11Module(SoftTokenPath());
      gLateFunctions = gLateModule->Functions();
      CK_SESSION_HANDLE session = 0;
      if (gLateFunctions == nullptr || !OpenAndLogIn(gLateFunctions, &session)) _exit(2);
      gLateSession = session;
      CK_MECHANISM mechanism{CKM_GOSTR3410_KEY_PAIR_GEN, nullptr, 0};
      Template pub = LibztcorePublicTemplate("exit", "");
      Template priv = LibztcorePrivateTemplate("exit", "");
      CK_OBJECT_HANDLE a = 0;
      CK_OBJECT_HANDLE b = 0;
      if (gLateFunctions->C_GenerateKeyPair(session, &mechanism, pub.data(), pub.size(), priv.data(), priv.size(), &a,
                                            &b) != CKR_OK) {
        _exit(6);
      }
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << (finalizeFirst ? "finalize first" : "close first");
  }
}

}  // namespace
}  // namespace zt::test

// Decoded objects kept for repeated attribute reads: a change made after an object was read,
// by this process or by another one on the same store, shows in the very next read and
// search.
#include <functional>

#include "other_process.h"
#include "softtoken_fixture.h"

namespace zt::test {
namespace {

using Change = std::function<bool(CK_FUNCTION_LIST*, CK_SESSION_HANDLE, CK_OBJECT_HANDLE)>;

struct ChangeCase {
  const char* name;
  Change change;
  // What a read of the label gives afterwards: CKR_OK with newLabel, or the failure.
  CK_RV readAfter;
  const char* newLabel;
};

bool Relabel(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  Template label;
  label.Text(CKA_LABEL, "renamed");
  return f->C_SetAttributeValue(session, object, label.data(), label.size()) == CKR_OK;
}

bool Destroy(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  return f->C_DestroyObject(session, object) == CKR_OK;
}

const ChangeCase kChanges[] = {
    {"relabelled", Relabel, CKR_OK, "renamed"},
    {"destroyed", Destroy, CKR_OBJECT_HANDLE_INVALID, nullptr},
};

class CachedObjects : public SoftTokenTest {
 public:
  // A token object read several times, so that it is cached before the change.
  CK_OBJECT_HANDLE ReadObject() {
    CK_OBJECT_HANDLE object = CreateData("cached", true, true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadOk(object, CKA_LABEL), ToBytes("cached"));
    EXPECT_EQ(Find(Template().Text(CKA_LABEL, "cached")), std::vector<CK_OBJECT_HANDLE>{object});
    return object;
  }

  void ExpectChanged(const ChangeCase& c, CK_OBJECT_HANDLE object) {
    Bytes label;
    EXPECT_EQ(Read(object, CKA_LABEL, &label), c.readAfter) << c.name;
    CK_ULONG size = 0;
    EXPECT_EQ(Fn()->C_GetObjectSize(session_, object, &size), c.readAfter) << c.name;
    EXPECT_TRUE(Find(Template().Text(CKA_LABEL, "cached")).empty()) << c.name;
    if (c.newLabel == nullptr) return;
    EXPECT_EQ(label, ToBytes(c.newLabel)) << c.name;
    EXPECT_EQ(Find(Template().Text(CKA_LABEL, c.newLabel)), std::vector<CK_OBJECT_HANDLE>{object}) << c.name;
  }
};

TEST_F(CachedObjects, ChangesOfThisProcessShowInTheNextRead) {
  ASSERT_EQ(Login(), CKR_OK);
  for (const ChangeCase& c : kChanges) {
    CK_OBJECT_HANDLE object = ReadObject();
    ASSERT_TRUE(c.change(Fn(), session_, object)) << c.name;
    ExpectChanged(c, object);
  }
}

TEST_F(CachedObjects, ChangesOfAnotherProcessShowInTheNextRead) {
  std::string copy = ModuleCopy(*store_);
  ASSERT_EQ(Login(), CKR_OK);
  for (const ChangeCase& c : kChanges) {
    CK_OBJECT_HANDLE object = ReadObject();
    pid_t child = Spawn(
        [&c](CK_FUNCTION_LIST* f) {
          CK_SESSION_HANDLE session = 0;
          if (!OpenAndLogIn(f, &session)) return false;
          CK_OBJECT_HANDLE theirs = FindByLabel(f, session, "cached");
          bool changed = theirs != CK_INVALID_HANDLE && c.change(f, session, theirs);
          return f->C_Finalize(nullptr) == CKR_OK && changed;
        },
        copy);
    ASSERT_TRUE(Succeeded(child)) << c.name;
    ExpectChanged(c, object);
  }
}

TEST_F(CachedObjects, AnotherProcessesObjectIsReadAfterItsChange) {
  // The other process reads and caches first, then this process changes the object: the
  // other process must see the change too, which its own cache learns from the store.
  std::string copy = ModuleCopy(*store_);
  ASSERT_EQ(Login(), CKR_OK);
  CK_OBJECT_HANDLE object = CreateData("shared", true, false);
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = Spawn(
      [&](CK_FUNCTION_LIST* f) {
        CK_SESSION_HANDLE session = 0;
        if (!OpenAndLogIn(f, &session)) return false;
        CK_OBJECT_HANDLE theirs = FindByLabel(f, session, "shared");
        auto label = [&]() {
          char buffer[16] = {};
          CK_ATTRIBUTE attribute{CKA_LABEL, buffer, sizeof buffer};
          if (f->C_GetAttributeValue(session, theirs, &attribute, 1) != CKR_OK) return std::string();
          return std::string(buffer, attribute.ulValueLen);
        };
        bool before = label() == "shared" && label() == "shared";
        char signal = 'r';
        bool talked = write(toParent[1], &signal, 1) == 1 && read(toChild[0], &signal, 1) == 1;
        bool after = label() == "renamed";
        return f->C_Finalize(nullptr) == CKR_OK && before && talked && after;
      },
      copy);
  char signal = 0;
  ASSERT_EQ(read(toParent[0], &signal, 1), 1);
  ASSERT_TRUE(Relabel(Fn(), session_, object));
  ASSERT_EQ(write(toChild[1], &signal, 1), 1);
  EXPECT_TRUE(Succeeded(child));
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

}  // namespace
}  // namespace zt::test

// The allocation registry: tags, numbering, tracked creation and release.
#include "runtime/allocation_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "../common/heap_in_use.h"
#include "../common/mapping_flags.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace {

using namespace zt;

TEST(BuildTag, NumbersFromOneWithAndWithoutLabel) {
  EXPECT_EQ(BuildTag("First"), "mem#First#1");
  EXPECT_EQ(BuildTag(nullptr), "mem#2");
  uint8_t* block = NewBytes(16).release();
  EXPECT_EQ(RegistryTagOf(block), "mem#3");
  DeleteArray(block);
}

TEST(NewBytes, GivesZeroFilledRegisteredBlocksEvenOfSizeZero) {
  std::size_t before = RegistryEntryCount();
  uint8_t* empty = NewBytes(0, "Label").release();
  uint8_t* bytes = NewBytes(8, "Label").release();
  ASSERT_NE(empty, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(RegistryEntryCount(), before + 2);
  EXPECT_EQ(RegistryTagOf(empty)->rfind("mem#Label#", 0), 0u);
  DeleteArray(empty);
  DeleteArray(bytes);
  EXPECT_EQ(RegistryEntryCount(), before);
}

TEST(NewArrays, UseTheirFixedLabelsAndRefuseOverflowingCounts) {
  char16_t* wide = NewWideChars(4).release();
  char** pointers = NewPointerArray(2).release();
  EXPECT_EQ(RegistryTagOf(wide)->rfind("mem#ZtCertRequestData::GetValue_size_t_ZtException#", 0), 0u);
  EXPECT_EQ(RegistryTagOf(pointers)->rfind("mem#ZtSession::CreateCertificateRequest_", 0), 0u);
  EXPECT_EQ(pointers[1], nullptr);
  DeleteArray(wide);
  DeleteArray(pointers);
  EXPECT_THROW(NewPointerArray(SIZE_MAX / 2), std::bad_alloc);
}

TEST(DeleteArray, ReleasesUntrackedBlocksAndIgnoresNull) {
  const std::size_t registered = RegistryEntryCount();
  const std::size_t heapBefore = test::HeapBytesInUse();
  void* untracked = NewUntrackedArray(test::kMeasurableBlockSize).release();
  const std::size_t heapWithBlock = test::HeapBytesInUse();
  DeleteArray(untracked);
  DeleteArray(nullptr);
  // The registry never held the block, so only the heap can show that it went back.
  EXPECT_GE(heapWithBlock, heapBefore + test::kMeasurableBlockSize);
  EXPECT_LT(test::HeapBytesInUse(), heapBefore + test::kMeasurableBlockSize / 2);
  EXPECT_EQ(RegistryEntryCount(), registered);
}

TEST(NewSecretBytes, GivesRegisteredZeroFilledBlocksLeftOutOfCoreDumps) {
  std::size_t before = RegistryEntryCount();
  uint8_t* empty = NewSecretBytes(0, "Secret").release();
  uint8_t* secret = NewSecretBytes(5000, "Secret").release();
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(secret[i], 0);
  EXPECT_EQ(RegistryEntryCount(), before + 2);
  EXPECT_EQ(RegistryTagOf(secret)->rfind("mem#Secret#", 0), 0u);
  for (const uint8_t* address : {empty, secret, secret + 4999}) {
    EXPECT_NE(test::MappingFlags(address).find(" dd "), std::string::npos);
  }
  DeleteSecretArray(empty);
  DeleteSecretArray(secret);
  DeleteSecretArray(nullptr);
  EXPECT_EQ(RegistryEntryCount(), before);
  EXPECT_THROW(NewSecretBytes(SIZE_MAX - 4, "Secret"), std::bad_alloc);
}

struct FailingConstruction {
  explicit FailingConstruction(bool fail) {
    if (fail) ThrowFailure(0x42, "FailingConstruction_ZtException");
  }
};

TEST(NewTracked, AFailingConstructorLeavesOnlyItsRecordAndTheMutexFree) {
  std::size_t before = RegistryEntryCount();
  try {
    NewTracked<FailingConstruction>("Failing", true);
    FAIL();
  } catch (ZtException* record) {
    EXPECT_EQ(record->code, 0x42u);
    EXPECT_EQ(LastErrorCode(), 0x42u);
    EXPECT_EQ(RegistryTagOf(record)->rfind("mem#FailingConstruction_ZtException#", 0), 0u);
    EXPECT_EQ(RegistryEntryCount(), before + 1);
    DeleteException(record);
  }
  EXPECT_EQ(RegistryEntryCount(), before);
  std::thread other([] { std::lock_guard lock(RegistryMutex()); });
  other.join();
  auto* made = NewTracked<FailingConstruction>("Made", false).release();
  EXPECT_TRUE(RegistryTagOf(made).has_value());
  DeleteTracked(made);
  EXPECT_FALSE(RegistryTagOf(made).has_value());
}

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};

TEST(CreatorOwners, ReleaseTheirBlocksAndEntriesWhenTheyGo) {
  const std::size_t before = RegistryEntryCount();
  {
    TrackedArray<uint8_t> bytes = NewBytes(4, "Owned");
    TrackedArray<char> chars = NewChars(4, "Owned");
    SecretArray secret = NewSecretBytes(4, "Owned");
    TrackedObject<Base> object = NewTracked<Derived>("Owned");  // a derived object's owner becomes its base's
    for (const void* block : {static_cast<const void*>(bytes.get()), static_cast<const void*>(chars.get()),
                              static_cast<const void*>(secret.get()), static_cast<const void*>(object.get())}) {
      EXPECT_EQ(RegistryTagOf(block)->rfind("mem#Owned#", 0), 0u);
    }
    EXPECT_EQ(RegistryEntryCount(), before + 4);
  }
  EXPECT_EQ(RegistryEntryCount(), before);
}

TEST(RegisterBlock, KeepsTheFirstTagOfAnAddress) {
  int object = 0;
  RegisterBlock(&object, "Once");
  std::string first = *RegistryTagOf(&object);
  RegisterBlock(&object, "Twice");
  EXPECT_EQ(RegistryTagOf(&object), first);
  UnregisterBlock(&object);
}

}  // namespace

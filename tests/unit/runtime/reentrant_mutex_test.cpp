// The registry's recursive mutex: re-entry by its holder, exclusion of other threads.
#include "runtime/reentrant_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using zt::ReentrantMutex;

TEST(ReentrantMutex, ItsHolderReentersAndOthersWaitForTheLastUnlock) {
  ReentrantMutex mutex;
  mutex.lock();
  mutex.lock();
  ASSERT_TRUE(mutex.try_lock());
  auto otherTries = [&] {
    bool got = false;
    std::thread other([&] {
      got = mutex.try_lock();
      if (got) mutex.unlock();
    });
    other.join();
    return got;
  };
  EXPECT_FALSE(otherTries());
  mutex.unlock();
  mutex.unlock();
  EXPECT_FALSE(otherTries());
  mutex.unlock();
  EXPECT_TRUE(otherTries());
}

TEST(ReentrantMutex, ThreadsThatNestTheirLocksNeverOverlap) {
  ReentrantMutex mutex;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  long counter = 0;  // guarded by the mutex only
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard outer(mutex);
        if (inside.fetch_add(1) != 0) overlapped = true;
        {
          std::lock_guard nested(mutex);
          ++counter;
        }
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace

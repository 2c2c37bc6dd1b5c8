// ReentrantMutex: the registry's recursive mutex. A thread that already holds it takes it
// again by counting; only a thread's first lock acquires it and only its last unlock
// releases it. Tracked creations nest deeply (an object's construction creates its
// records, a record's release its value block's), so nested locks are the common case
// and cost a comparison. The first lock is one atomic exchange when nobody holds the
// mutex; a thread that finds it held sleeps until it is released (no time-out).
//
// The library's two locks, and which of their holds correctness needs:
// - The export lock (api/export_lock.h) runs one export at a time. Needed for correctness:
//   the process state, the host tree, the sessions' login mode and the last error code's
//   meaning are guarded by nothing else.
// - This mutex guards the registry's map and nothing else. Each entry and each erase takes
//   it, and a release erases its entry before the memory goes back (so that an address
//   handed out again cannot meet its old entry): needed for correctness, because the
//   registry is also used beside the exports (at load, by the internal library's tests and
//   fuzz targets, from threads of their own).
// - The holds that span more than one entry are for speed only: a tracked creation holds
//   it for the whole construction (NewTracked) and a release for the whole destructor
//   (DeleteTracked), and the destructors of ZtHost, ZtSlot and ZtToken hold it over their
//   teardown, so that the many nested entries and erases inside only count here. Inside
//   libztcore the export lock already keeps a second thread away. They do make a tree's
//   entries appear and go as a whole for another thread that reads the registry.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace zt {

class ReentrantMutex {
 public:
  ReentrantMutex() = default;
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;

  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    // Only this thread ever stores its own id here, so a relaxed read that sees it is
    // this thread's own earlier store: the mutex is held by this thread.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    Acquire();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    int expected = kFree;
    if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  // Called only by the holding thread, as often as it locked.
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kHeldWithSleepers = 2;

  // Free to held in one step; otherwise the state says a thread may sleep, so that the
  // releasing thread wakes one.
  void Acquire() {
    int expected = kFree;
    if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) return;
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) state_.wait(kHeldWithSleepers);
  }

  std::atomic<int> state_{kFree};
  std::atomic<std::thread::id> owner_{};
  std::size_t depth_ = 0;  // read and written only by the holding thread
};

}  // namespace zt

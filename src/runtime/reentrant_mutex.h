// ReentrantMutex: the registry's recursive mutex. A thread that already holds it takes it
// again by counting, without touching the underlying mutex; only a thread's first lock
// waits (with no time-out) and only its last unlock releases. Tracked creations nest
// deeply (an object's construction creates its records, a record's release its value
// block's), so the nested locks are the common case and cost a comparison.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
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
    // this thread's own earlier store: the lock is held by this thread.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  // Called only by the holding thread, as often as it locked.
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  std::size_t depth_ = 0;  // read and written only by the holding thread
};

}  // namespace zt

// SPDX-License-Identifier: MIT
#include "platform/sound/audiothread.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct AudioThread {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  // Jobs waiting for their time; those of one time keep their order.
  std::multimap<Clock::time_point, std::function<void()>> later;
  bool started = false;
  std::thread::id id;

  // Moves the jobs whose time has come behind the queued ones.
  void TakeDue() {
    const Clock::time_point now = Clock::now();
    while (!later.empty() && later.begin()->first <= now) {
      jobs.push_back(std::move(later.begin()->second));
      later.erase(later.begin());
    }
  }

  void Start() {
    started = true;
    std::thread worker([this] {
      std::unique_lock lock(mutex);
      for (;;) {
        TakeDue();
        if (jobs.empty()) {
          if (later.empty()) {
            wake.wait(lock);
          } else {
            wake.wait_until(lock, later.begin()->first);
          }
          continue;
        }
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
      }
    });
    id = worker.get_id();
    // The thread waits for work for the rest of the process; the queue outlives it.
    worker.detach();
  }
};

AudioThread& Thread() {
  // Never destroyed: the thread may still wait on it while static objects are torn down.
  static AudioThread* thread = new AudioThread;
  return *thread;
}

}  // namespace

void PostAudioJob(std::function<void()> job) {
  AudioThread& thread = Thread();
  {
    std::lock_guard lock(thread.mutex);
    if (!thread.started) {
      thread.Start();
    }
    thread.jobs.push_back(std::move(job));
  }
  thread.wake.notify_one();
}

void PostAudioJobAfter(std::chrono::milliseconds delay, std::function<void()> job) {
  AudioThread& thread = Thread();
  {
    std::lock_guard lock(thread.mutex);
    if (!thread.started) {
      thread.Start();
    }
    thread.later.emplace(Clock::now() + delay, std::move(job));
  }
  thread.wake.notify_one();
}

void RunAudioJob(const std::function<void()>& job) {
  if (OnAudioThread()) {
    job();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  PostAudioJob([&] {
    job();
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

bool OnAudioThread() {
  AudioThread& thread = Thread();
  std::lock_guard lock(thread.mutex);
  return thread.started && std::this_thread::get_id() == thread.id;
}

/*
 * Moves file opening and read-ahead hints onto a worker thread through a bounded queue. Add queues
 * under the lock and starts or wakes the thread, run takes one file at a time, and Stop raises the
 * flag, empties the queue and joins.
 */
#include "Sl/SLprefetcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <utility>

void SLprefetchFile(const IFmediumRef &medium, const char *path, off_t bytes) {
  const int fd = IFopenMediumFile(medium, path);
  if (fd < 0) return;
  posix_fadvise(fd, 0, bytes, POSIX_FADV_WILLNEED);
  close(fd);
}

void SLprefetcher::Add(std::vector<File> files) {
  if (files.empty()) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (File &f : files) m_waiting.push_back(std::move(f));
    while (m_waiting.size() > kMostWaiting) m_waiting.pop_front();
    m_stop = false;
  }
  // run returns only once m_stop is set, and Stop joins after setting it, so a joinable thread
  // here is one still serving the queue.
  if (m_thread.joinable()) {
    m_wake.notify_one();
    return;
  }
  try {
    m_thread = std::thread([this] { run(); });
  } catch (const std::system_error &) {
    // No thread to be had (the user's processes at their bound): a hint
    // let go, the read goes on without it.
    std::lock_guard<std::mutex> g(m_lock);
    m_waiting.clear();
  }
}

void SLprefetcher::Stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
    m_waiting.clear();
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

size_t SLprefetcher::Waiting() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_waiting.size();
}

void SLprefetcher::run() {
  for (;;) {
    File file;
    {
      std::unique_lock<std::mutex> g(m_lock);
      m_wake.wait(g, [this] { return m_stop || !m_waiting.empty(); });
      if (m_stop) return;
      file = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    // Outside the lock, so Add never waits for a slow open.
    SLprefetchFile(file.medium, file.path.c_str(), file.bytes);
  }
}

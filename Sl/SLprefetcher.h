// The read-ahead of a list's upcoming files, made on a thread of its own so
// that the window thread reading the list never waits on the system for it:
// the thread only opens each file handed to it beneath its medium's folder,
// asks the system to fetch its first bytes and closes it. It knows no
// record, list or connection: what it is handed is paths and the medium's
// folder, copied.
//
// Ownership: the prefetcher owns its thread and the files waiting; Stop and
// the destructor join the thread. Every operation but the thread's own runs
// on the one thread that owns the prefetcher.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/IFmediumFile.h"

// Asks the system to start reading the first bytes of the file at path
// beneath medium (by path when null) into its cache, and returns at once;
// nothing when the file does not open there.
void SLprefetchFile(const IFmediumRef &medium, const char *path, off_t bytes);

class SLprefetcher {
 public:
  struct File {
    IFmediumRef medium;
    std::string path;
    off_t bytes = 0;
  };
  // Files waiting at most: a thread behind the read (a slow device) lets go
  // of the oldest, which the read has reached or soon will.
  static constexpr size_t kMostWaiting = 512;

  SLprefetcher() = default;
  ~SLprefetcher() { Stop(); }
  SLprefetcher(const SLprefetcher &) = delete;
  SLprefetcher &operator=(const SLprefetcher &) = delete;

  // Queues files in their order behind those waiting, starting the thread
  // when none runs; never waits for it, never throws: where no thread can
  // be started the files are let go.
  void Add(std::vector<File> files);
  // Lets go of the files waiting and joins the thread: waits at most for
  // the one file it is opening. Add starts it again.
  void Stop();
  // How many files wait (tests).
  size_t Waiting();

 private:
  void run();

  std::mutex m_lock;  // guards m_waiting and m_stop
  std::condition_variable m_wake;
  std::deque<File> m_waiting;
  bool m_stop = false;
  std::thread m_thread;
};

#include "viewer/model/MMpixelReader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "base/BAtraceTimes.h"
#include "platform/win/user/winuser.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMpixelBuffers.h"

namespace {

// The worker runs below the UI thread's priority.
const int kBelowNormalNice = 5;
const uint32_t kStopMilliseconds = 10000;

typedef std::list<CBgndPixelRequest *> RequestList;

void deleteAll(RequestList &list) {
  for (CBgndPixelRequest *r : list) delete r;
  list.clear();
}

// The requests waiting, in reading order, indexed by key and frame: a view
// puts the reads of its tiles in its order one by one, and a file of 100,000
// frames is not scanned for each of them.
class PendingQueue {
 public:
  using iterator = RequestList::iterator;
  bool empty() const { return m_list.empty(); }
  size_t size() const { return m_list.size(); }
  iterator begin() { return m_list.begin(); }
  iterator end() { return m_list.end(); }

  void push_back(CBgndPixelRequest *request) {
    m_list.push_back(request);
    try {
      Slot &slot = m_index[id(request->GetKey(), request->GetFrame())];
      if (slot.count++ == 0) slot.first = std::prev(m_list.end());
    } catch (...) {
      m_list.pop_back();
      throw;
    }
  }
  CBgndPixelRequest *pop_front() {
    CBgndPixelRequest *request = m_list.front();
    erase(m_list.begin());
    return request;
  }
  iterator erase(iterator it) {
    auto slot = m_index.find(id((*it)->GetKey(), (*it)->GetFrame()));
    const bool indexed = slot->second.first == it;
    iterator next = m_list.erase(it);
    if (--slot->second.count == 0)
      m_index.erase(slot);
    else if (indexed)
      slot->second.first = scan(slot->first);
    return next;
  }
  // The first request of the key (of its frame, frame >= 0) in reading order.
  iterator find(uint32_t key, int32_t frame) {
    if (frame < 0) {
      for (auto it = m_list.begin(); it != m_list.end(); ++it)
        if ((*it)->GetKey() == key) return it;
      return m_list.end();
    }
    auto slot = m_index.find(id(key, frame));
    if (slot == m_index.end()) return m_list.end();
    // The same frame asked twice: the order may have changed since.
    return slot->second.count == 1 ? slot->second.first : scan(slot->first);
  }
  // request's place, or end() when it is not waiting.
  iterator place(const CBgndPixelRequest *request) {
    auto slot = m_index.find(id(request->GetKey(), request->GetFrame()));
    if (slot == m_index.end()) return m_list.end();
    if (*slot->second.first == request) return slot->second.first;
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
      if (*it == request) return it;
    return m_list.end();
  }
  void moveBefore(iterator before, iterator it) { m_list.splice(before, m_list, it); }
  void clear() {
    deleteAll(m_list);
    m_index.clear();
  }

 private:
  struct Slot {
    iterator first;
    int32_t count = 0;
  };
  static uint64_t id(uint32_t key, int32_t frame) { return uint64_t(key) << 32 | uint32_t(frame); }
  iterator scan(uint64_t wanted) {
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
      if (id((*it)->GetKey(), (*it)->GetFrame()) == wanted) return it;
    return m_list.end();
  }
  RequestList m_list;
  std::unordered_map<uint64_t, Slot> m_index;
};

}  // namespace

CBgndPixelRequest::CBgndPixelRequest(uint32_t key, int32_t frame, CMMframeSource *source,
                                     CMMpixelBuffers *buffers)
    : m_key(key), m_frame(frame), m_source(source), m_buffers(buffers) {
  if (m_source) m_source->AddRef();
  if (m_buffers) m_buffers->AddReaderRef();
}

CBgndPixelRequest::~CBgndPixelRequest() { Detach(); }

void CBgndPixelRequest::Detach() {
  if (m_buffers) m_buffers->ReleaseReaderRef();
  if (m_source) m_source->Release();
  m_buffers = nullptr;
  m_source = nullptr;
}

// What the worker shares with the reader; the worker keeps it alive for as
// long as it runs, so a worker left behind by Stop still has its locks.
struct MMreaderCore {
  std::recursive_mutex lockA;  // pending, done, flags, sink
  std::condition_variable_any wake;
  PendingQueue pending;
  RequestList done;
  CMMpixelReadSink *sink = nullptr;
  uint64_t nextTicket = 1;
  bool stopping = false;   // the worker ends before its next request
  bool abandoned = false;  // Stop gave up waiting: the worker cleans up alone
  bool paused = false;
  // Held until then: the UI thread's input and paint go before more results.
  std::chrono::steady_clock::time_point heldUntil{};

  std::mutex lockB;  // the request being decoded
  CBgndPixelRequest *current = nullptr;

  std::mutex endLock;
  std::condition_variable ended;
  bool finished = false;

  RequestList::iterator Find(RequestList &list, uint32_t key, int32_t frame) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)->m_key == key && (frame < 0 || (*it)->m_frame == frame)) return it;
    return list.end();
  }

  bool ReadyLocked() const {
    return stopping || (!paused && !pending.empty() &&
                        int32_t(done.size()) <= CBgndPixelReader::kMaxWaitingResults &&
                        std::chrono::steady_clock::now() >= heldUntil);
  }

  // Waits with lock A until a request may be read; busy, for at most the
  // idle time (false when it passed). A hold ends by itself: nobody need
  // wake the worker at its end.
  bool WaitReady(std::unique_lock<std::recursive_mutex> &a, bool busy) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point idleAt =
        Clock::now() + std::chrono::milliseconds(CBgndPixelReader::kIdleMilliseconds);
    for (;;) {
      if (ReadyLocked()) return true;
      const Clock::time_point now = Clock::now();
      if (busy && now >= idleAt) return false;
      const bool held = now < heldUntil;
      if (!busy && !held)
        wake.wait(a);
      else
        wake.wait_until(a, busy && (!held || idleAt < heldUntil) ? idleAt : heldUntil);
    }
  }

  void SetCurrent(CBgndPixelRequest *request) {
    std::lock_guard<std::mutex> b(lockB);
    current = request;
  }

  // Allocates and decodes one frame; its range is copied at once, before
  // the next decode of the same source can change it.
  static int32_t Decode(CBgndPixelRequest &r) {
    CMMpixelBuffers *buffers = r.m_buffers;
    CMMframeSource *source = r.m_source;
    if (!buffers || !source) return MM_READ_FAILED;
    buffers->PinFrame(r.m_frame);
    int32_t result = MM_READ_NO_BUFFER;
    if (buffers->AllocateFrame(r.m_frame) == 0) {
      void *pixels = buffers->GetFramePixels(r.m_frame);
      result = pixels && source->ReadFrame(r.m_frame, pixels, &r.m_minimum, &r.m_maximum) == 0
                   ? MM_READ_DECODED
                   : MM_READ_FAILED;
      // A single-frame file is not kept open.
      if (source->GetFrameCount() <= 1) source->Close();
    }
    buffers->UnpinFrame(r.m_frame);
    return result;
  }

  void Run() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice + kBelowNormalNice);
    bool busy = false;
    CBgndPixelRequest *orphan = nullptr;
    std::unique_lock<std::recursive_mutex> a(lockA);
    for (;;) {
      const bool ready = WaitReady(a, busy);
      if (stopping) break;
      if (!ready) {
        if (pending.empty() && busy) {
          sink->PostState(0);
          busy = false;
        }
        continue;
      }
      CBgndPixelRequest *request = pending.pop_front();
      SetCurrent(request);
      if (!busy) {
        sink->PostState(1);
        busy = true;
      }
      a.unlock();
      const int32_t result = Decode(*request);
      BAtraceTime("frame decoded");
      a.lock();
      SetCurrent(nullptr);
      if (stopping) {
        if (abandoned)
          orphan = request;
        else
          done.push_back(request);  // Stop deletes it
        break;
      }
      done.push_back(request);
      sink->PostResult(result, request->m_ticket);
    }
    a.unlock();
    // Nobody handles results any more: the last request goes here.
    delete orphan;
    std::lock_guard<std::mutex> g(endLock);
    finished = true;
    ended.notify_all();
  }
};

struct CBgndPixelReader::Thread {
  std::thread thread;
};

CBgndPixelReader::CBgndPixelReader() : m_core(std::make_shared<MMreaderCore>()) {}

CBgndPixelReader::~CBgndPixelReader() {
  Stop(kStopMilliseconds);
  ClearAll();
}

int32_t CBgndPixelReader::Start(CMMpixelReadSink *sink) {
  if (m_thread || !sink) return 0;
  {
    std::lock_guard<std::recursive_mutex> a(m_core->lockA);
    // A worker left to finish alone keeps its state: no second start.
    if (m_core->abandoned) return 0;
  }
  if (m_core->stopping) {
    // Stopped in time: start over, tickets going on from the old ones so a
    // notice still queued for the old worker names no new request.
    auto fresh = std::make_shared<MMreaderCore>();
    fresh->nextTicket = m_core->nextTicket;
    m_core = std::move(fresh);
  }
  {
    std::lock_guard<std::recursive_mutex> a(m_core->lockA);
    m_core->sink = sink;
  }
  try {
    auto thread = std::make_unique<Thread>();
    std::shared_ptr<MMreaderCore> core = m_core;
    thread->thread = std::thread([core] { core->Run(); });
    m_thread = std::move(thread);
  } catch (...) {
    return 0;
  }
  return 1;
}

int32_t CBgndPixelReader::Stop(uint32_t milliseconds) {
  {
    std::lock_guard<std::recursive_mutex> a(m_core->lockA);
    m_core->stopping = true;
    m_core->wake.notify_all();
  }
  int32_t inTime = 1;
  if (m_thread) {
    bool ended;
    {
      std::unique_lock<std::mutex> l(m_core->endLock);
      ended = m_core->ended.wait_for(l, std::chrono::milliseconds(milliseconds),
                                     [this] { return m_core->finished; });
    }
    if (ended) {
      m_thread->thread.join();
    } else {
      std::lock_guard<std::recursive_mutex> a(m_core->lockA);
      m_core->abandoned = true;
      m_thread->thread.detach();
      inTime = 0;
    }
    m_thread.reset();
  }
  ClearAll();
  return inTime;
}

bool CBgndPixelReader::IsRunning() const { return m_thread != nullptr; }

uint64_t CBgndPixelReader::Submit(CMMpixelBuffers *buffers, int32_t frame, CMMframeSource *source,
                                  uint32_t key) {
  if (!buffers || !source) return 0;
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  if (m_core->stopping) return 0;
  auto *request = new (std::nothrow) CBgndPixelRequest(key, frame, source, buffers);
  if (!request) return 0;
  try {
    m_core->pending.push_back(request);
  } catch (const std::bad_alloc &) {
    delete request;
    return 0;
  }
  request->m_ticket = m_core->nextTicket++;
  m_core->wake.notify_all();
  return request->m_ticket;
}

int32_t CBgndPixelReader::RaiseRequest(uint32_t key, int32_t frame) {
  MoveRequestBefore(nullptr, key, frame);
  return 0;
}

const CBgndPixelRequest *CBgndPixelReader::MoveRequestBefore(const CBgndPixelRequest *position,
                                                             uint32_t key, int32_t frame) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  PendingQueue &pending = m_core->pending;
  auto it = pending.find(key, frame);
  if (it == pending.end()) return nullptr;
  auto before = pending.begin();
  if (position) {
    auto place = pending.place(position);
    if (place != pending.end()) before = place;
  }
  if (before != it) pending.moveBefore(before, it);
  return *it;
}

const CBgndPixelRequest *CBgndPixelReader::FindRequest(uint32_t key, int32_t frame) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  auto it = m_core->pending.find(key, frame);
  return it == m_core->pending.end() ? nullptr : *it;
}

int32_t CBgndPixelReader::GetRequestIndex(uint32_t key, int32_t frame) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  int32_t index = 0;
  for (CBgndPixelRequest *r : m_core->pending) {
    if (r->m_key == key && (frame < 0 || r->m_frame == frame)) return index;
    ++index;
  }
  return -1;
}

bool CBgndPixelReader::IsDone(uint32_t key, int32_t frame) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  return m_core->Find(m_core->done, key, frame) != m_core->done.end();
}

bool CBgndPixelReader::IsCurrent(uint32_t key, int32_t frame) {
  std::lock_guard<std::mutex> b(m_core->lockB);
  const CBgndPixelRequest *r = m_core->current;
  return r && r->m_key == key && (frame < 0 || r->m_frame == frame);
}

void CBgndPixelReader::GetCurrent(uint32_t *key, int32_t *frame) {
  std::lock_guard<std::mutex> b(m_core->lockB);
  const CBgndPixelRequest *r = m_core->current;
  if (key) *key = r ? r->m_key : 0;
  if (frame) *frame = r ? r->m_frame : 0;
}

int32_t CBgndPixelReader::GetPendingCount() {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  return int32_t(m_core->pending.size());
}

int32_t CBgndPixelReader::GetDoneCount() {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  return int32_t(m_core->done.size());
}

void CBgndPixelReader::CancelGeneration(uint32_t key) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  PendingQueue &pending = m_core->pending;
  for (auto it = pending.begin(); it != pending.end();) {
    if ((*it)->m_key == key) {
      CBgndPixelRequest *request = *it;
      it = pending.erase(it);
      delete request;
    } else {
      ++it;
    }
  }
  RequestList &done = m_core->done;
  for (auto it = done.begin(); it != done.end();) {
    if ((*it)->m_key == key) {
      delete *it;
      it = done.erase(it);
    } else {
      ++it;
    }
  }
  {
    std::lock_guard<std::mutex> b(m_core->lockB);
    if (m_core->current && m_core->current->m_key == key) m_core->current->m_cancelled = true;
  }
  m_core->wake.notify_all();
}

void CBgndPixelReader::ClearAll() {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  m_core->pending.clear();
  deleteAll(m_core->done);
  m_core->wake.notify_all();
}

CBgndPixelRequest *CBgndPixelReader::TakeDone(uint64_t ticket) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  RequestList &done = m_core->done;
  for (auto it = done.begin(); it != done.end(); ++it) {
    if ((*it)->m_ticket != ticket) continue;
    CBgndPixelRequest *request = *it;
    done.erase(it);
    m_core->wake.notify_all();
    return request;
  }
  return nullptr;
}

void CBgndPixelReader::SetPaused(bool paused) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  m_core->paused = paused;
  m_core->wake.notify_all();
}

void CBgndPixelReader::HoldFor(uint32_t milliseconds) {
  std::lock_guard<std::recursive_mutex> a(m_core->lockA);
  m_core->heldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  m_core->wake.notify_all();
}

void CBgndPixelReader::Lock() { m_core->lockA.lock(); }

void CBgndPixelReader::Unlock() { m_core->lockA.unlock(); }

bool CBgndPixelReader::TryLock() { return m_core->lockA.try_lock(); }

uint32_t CMMreadTurn::Handled(Clock::time_point begin, Clock::time_point end, int32_t waiting) {
  // Measured from the end of the one before to the start of this one: the
  // length of a result's own handling says nothing of a wait between them.
  if (begin - m_last > kPause) m_start = begin;
  m_last = end;
  if (end - m_start < kTurn || waiting <= 0) return 0;
  // Past the turn, each result taken holds the worker for as long as it took
  // and the pause: the worker comes back only once those waiting are taken
  // (one back sooner queues more ahead of the input), and the last leaves
  // the pause to the input. The turn goes on until the UI thread waits.
  return uint32_t(
      (kPause + std::chrono::duration_cast<std::chrono::milliseconds>(end - begin)).count());
}

int32_t MMonPixelReadDone(CBgndPixelReader &reader, CMMpixelReadClients *clients, int32_t result,
                          uint64_t ticket) {
  CBgndPixelRequest *request = reader.TakeDone(ticket);
  if (!request) return 0;
  int32_t reached = 0;
  if (!request->IsCancelled() && request->IsValid() && clients) {
    if (CMMpixelReadClient *client = clients->FindReadClient(request->GetKey())) {
      client->OnPixelRead(*request, result);
      reached = 1;
    }
  }
  delete request;
  return reached;
}

namespace {

// Notices to the main window.
class WindowSink : public CMMpixelReadSink {
 public:
  HWND window = nullptr;
  void PostResult(int32_t result, uint64_t ticket) override {
    PostMessageA(window, MMgetPixelReadMessage(),
                 static_cast<WPARAM>(static_cast<intptr_t>(result)), static_cast<LPARAM>(ticket));
  }
  void PostState(int32_t busy) override {
    PostMessageA(window, MMgetPixelReadStateMessage(), WPARAM(busy), 0);
  }
};

WindowSink g_windowSink;

}  // namespace

CBgndPixelReader &MMgetPixelReader() {
  static CBgndPixelReader *reader = new CBgndPixelReader;
  return *reader;
}

uint32_t MMgetPixelReadMessage() { return MMgetMessage(kMMmsgPixelRead); }

uint32_t MMgetPixelReadStateMessage() { return MMgetMessage(kMMmsgPixelReadState); }

int32_t MMstartPixelReader(void *window) {
  MMgetPixelReadMessage();
  MMgetPixelReadStateMessage();
  g_windowSink.window = static_cast<HWND>(window);
  return MMgetPixelReader().Start(&g_windowSink);
}

int32_t MMstopPixelReader() { return MMgetPixelReader().Stop(kStopMilliseconds); }

void MMcancelAllPixelReads() { MMgetPixelReader().ClearAll(); }

void MMlockPixelReader() { MMgetPixelReader().Lock(); }

void MMunlockPixelReader() { MMgetPixelReader().Unlock(); }

// The background pixel reader: one worker thread that decodes queued frames
// into their buffer sets and hands each result back to the UI thread.
//
// Ownership: a request holds one reference on its frame source and one
// reader reference on its buffer set. Requests are created and deleted on the
// UI thread only; the reader owns them from Submit until the UI thread takes
// a result (TakeDone), so ClearAll, CancelGeneration and Stop can delete them
// while their result notices are still on the way: a notice names its request
// by ticket, and a ticket no longer listed is ignored.
//
// Locks: lock A (recursive) guards the pending and done lists, lock B the
// worker's current request. A then B where both are held; nothing waits for
// the worker while holding either.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

class CMMpixelBuffers;

// The open image file a request decodes from. Reference counted and shared
// between threads; the worker calls ReadFrame, FrameCount and Close.
class CMMframeSource {
 public:
  virtual void AddRef() = 0;
  // Drops one reference; the last one frees the source.
  virtual void Release() = 0;
  virtual int32_t GetRefCount() = 0;
  virtual int32_t GetFrameCount() = 0;
  // Decodes frame index (0-based) into pixels: 0 on success. minimum and
  // maximum receive the frame's range as this decode left it.
  virtual int32_t ReadFrame(int32_t index, void *pixels, int32_t *minimum, int32_t *maximum) = 0;
  // Closes the file (a later read reopens it).
  virtual void Close() = 0;

 protected:
  virtual ~CMMframeSource() = default;
};

// Results of a read (the notice's result).
enum : int32_t {
  MM_READ_DECODED = 0,
  MM_READ_FAILED = -1,    // not decoded, or no buffer
  MM_READ_NO_BUFFER = 1,  // the frame buffer could not be allocated
};

class CBgndPixelRequest {
 public:
  // Takes a reference on source and a reader reference on buffers.
  CBgndPixelRequest(uint32_t key, int32_t frame, CMMframeSource *source, CMMpixelBuffers *buffers);
  virtual ~CBgndPixelRequest();
  // Both references still held.
  bool IsValid() const { return m_source && m_buffers; }
  // Drops both references now.
  void Detach();

  uint32_t GetKey() const { return m_key; }
  int32_t GetFrame() const { return m_frame; }
  uint64_t GetTicket() const { return m_ticket; }
  CMMframeSource *GetSource() const { return m_source; }
  CMMpixelBuffers *GetBuffers() const { return m_buffers; }
  // The frame's range, copied right after its decode.
  int32_t GetMinimum() const { return m_minimum; }
  int32_t GetMaximum() const { return m_maximum; }
  // Cancelled while it was being decoded: its result is not applied.
  bool IsCancelled() const { return m_cancelled; }

 private:
  friend class CBgndPixelReader;
  friend struct MMreaderCore;
  CBgndPixelRequest(const CBgndPixelRequest &) = delete;
  CBgndPixelRequest &operator=(const CBgndPixelRequest &) = delete;
  uint32_t m_key;
  int32_t m_frame;
  CMMframeSource *m_source;
  CMMpixelBuffers *m_buffers;
  uint64_t m_ticket = 0;
  int32_t m_minimum = 0;
  int32_t m_maximum = 0;
  bool m_cancelled = false;
};

// Where the worker's notices go; called on the worker thread (and with lock
// A held, so that Stop and the sink's owner never race a notice).
class CMMpixelReadSink {
 public:
  virtual void PostResult(int32_t result, uint64_t ticket) = 0;
  virtual void PostState(int32_t busy) = 0;

 protected:
  virtual ~CMMpixelReadSink() = default;
};

// The image node waiting for its frames, as the result handler sees it.
class CMMpixelReadClient {
 public:
  // Applies a finished read; the client checks that the request is the one
  // it waits for. The request is deleted by the caller afterwards.
  virtual int32_t OnPixelRead(const CBgndPixelRequest &request, int32_t result) = 0;

 protected:
  virtual ~CMMpixelReadClient() = default;
};

// Finds the client of a key (the study list finds nodes by serial number).
class CMMpixelReadClients {
 public:
  virtual CMMpixelReadClient *FindReadClient(uint32_t key) = 0;

 protected:
  virtual ~CMMpixelReadClients() = default;
};

struct MMreaderCore;

class CBgndPixelReader {
 public:
  // The worker waits instead of reading on while this many results wait for
  // the UI thread.
  static constexpr int32_t kMaxWaitingResults = 25;
  // Without a request for this long after work, the worker reports idle.
  static constexpr uint32_t kIdleMilliseconds = 1000;

  CBgndPixelReader();
  // Stops the worker (see Stop) and deletes every request.
  ~CBgndPixelReader();

  // Starts the worker; the sink receives its notices (not owned; it must
  // outlive Stop). A reader stopped in time starts again. 1, or 0 when it
  // runs already, its last worker was left running by Stop, or it cannot
  // start.
  int32_t Start(CMMpixelReadSink *sink);
  // Asks the worker to stop after its current frame and waits up to
  // milliseconds. A worker still decoding then is left to finish alone: it
  // drops its request itself and posts nothing. Pending and done requests
  // are deleted. 1 when the worker ended in time (or none ran), 0 otherwise.
  int32_t Stop(uint32_t milliseconds);
  bool IsRunning() const;

  // Queues frame of buffers read from source for key. The request's ticket
  // (never 0), or 0 when it cannot be made or the reader is stopped.
  uint64_t Submit(CMMpixelBuffers *buffers, int32_t frame, CMMframeSource *source, uint32_t key);

  // Look-ups compare the key and, for frame >= 0, the frame; the first match
  // in list order counts. Positions are pending requests, valid while lock A
  // is held.
  int32_t RaiseRequest(uint32_t key, int32_t frame);
  // Moves the pending request (key, frame) before position (the head when
  // null); its new position, or null when it is not pending.
  const CBgndPixelRequest *MoveRequestBefore(const CBgndPixelRequest *position, uint32_t key,
                                             int32_t frame);
  const CBgndPixelRequest *FindRequest(uint32_t key, int32_t frame);
  // 0-based place in the pending list, -1 when not pending.
  int32_t GetRequestIndex(uint32_t key, int32_t frame);
  bool IsDone(uint32_t key, int32_t frame);
  // The worker decodes (key, frame) now.
  bool IsCurrent(uint32_t key, int32_t frame);
  // Current key and frame (0, 0 when idle).
  void GetCurrent(uint32_t *key, int32_t *frame);
  int32_t GetPendingCount();
  int32_t GetDoneCount();

  // Deletes the pending and done requests of key and marks the one being
  // decoded, which comes back cancelled. Never waits for the worker.
  void CancelGeneration(uint32_t key);
  // Deletes every pending and done request.
  void ClearAll();
  // Hands the done request of ticket to the caller (who deletes it), or null
  // when it is no longer listed.
  CBgndPixelRequest *TakeDone(uint64_t ticket);

  // Pauses the worker before its next request (the main window minimised).
  void SetPaused(bool paused);
  // Holds the worker before its next request for milliseconds from now (0
  // ends a hold), so that the UI thread's input and paint go before further
  // results: results are posted ahead of input, and a worker that keeps up
  // would hold the keys off for the whole read. Independent of SetPaused.
  void HoldFor(uint32_t milliseconds);
  // Lock A, for the UI thread's walks over many queue entries.
  void Lock();
  void Unlock();
  // Lock A when no other thread holds it; true when taken.
  bool TryLock();

 private:
  CBgndPixelReader(const CBgndPixelReader &) = delete;
  CBgndPixelReader &operator=(const CBgndPixelReader &) = delete;
  std::shared_ptr<MMreaderCore> m_core;
  struct Thread;
  std::unique_ptr<Thread> m_thread;
};

// The UI thread's turns of results: results are taken before input and
// paint, so after a turn of them handled one after the other, with more
// waiting, the worker is held while those waiting are taken and for a
// pause, and the keys and the paint go next. Results came apart (a turn
// ends) only when the UI thread waited for one: back-to-back results that
// each take long still make one turn.
class CMMreadTurn {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kTurn = std::chrono::milliseconds(100);
  static constexpr auto kPause = std::chrono::milliseconds(20);
  // A result handled from begin to end, waiting results still listed: the
  // hold to ask of the reader from now in milliseconds (at least kPause), 0
  // for none.
  uint32_t Handled(Clock::time_point begin, Clock::time_point end, int32_t waiting);

 private:
  Clock::time_point m_start{};  // the first result of the turn
  Clock::time_point m_last{};   // the end of the last result handled
};

// The UI thread's handler of a result notice: applies the result to the
// client of the request's key unless it was cancelled or detached, then
// deletes the request. 1 when the result reached a client.
int32_t MMonPixelReadDone(CBgndPixelReader &reader, CMMpixelReadClients *clients, int32_t result,
                          uint64_t ticket);

// The process-wide reader and its notices to the main window, as the
// registered messages "WM_BGNDpixelRead_MSG" (wParam result, lParam ticket)
// and "WM_BGNDpixelRead_MSG_STATE" (wParam 1 busy, 0 idle).
CBgndPixelReader &MMgetPixelReader();
uint32_t MMgetPixelReadMessage();
uint32_t MMgetPixelReadStateMessage();
// Starts the process-wide reader posting to window (an HWND). 1 or 0.
int32_t MMstartPixelReader(void *window);
int32_t MMstopPixelReader();  // waits 10 seconds
void MMcancelAllPixelReads();
void MMlockPixelReader();
void MMunlockPixelReader();

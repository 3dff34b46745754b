// The load state and stored pixel range of each frame of one image. The
// state has a field of its own: every 32-bit (minimum, maximum) pair is a
// real range, a saturated 16-bit frame included. A queued frame remembers
// the ticket of its read request, so that only that request's result is
// applied. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum MMframeState : uint8_t {
  MM_FRAME_NOT_LOADED = 0,
  MM_FRAME_QUEUED = 1,  // waiting for the reader
  MM_FRAME_READ_FAILED = 2,
  MM_FRAME_LOADED = 3,
};

class CMMframeTable {
 public:
  // count frames, none loaded. False when memory runs out or count < 0.
  bool Init(int32_t count);
  int32_t GetCount() const { return int32_t(m_frames.size()); }

  // Not loaded outside the table.
  MMframeState GetState(int32_t index) const;
  // Not loaded or queued.
  bool IsPending(int32_t index) const;
  bool IsValid(int32_t index) const { return GetState(index) == MM_FRAME_LOADED; }
  // Every frame valid (true without frames). Counted as frames change
  // state: neither walks the frames.
  bool AllValid() const { return m_loaded == m_frames.size(); }
  bool AnyPending() const { return m_pending > 0; }

  void SetNotLoaded(int32_t index);
  void SetReadFailed(int32_t index);
  void SetQueued(int32_t index, uint64_t ticket);
  // The frame waits for the request of this ticket.
  bool IsAwaited(int32_t index, uint64_t ticket) const;
  void SetLoaded(int32_t index, int32_t minimum, int32_t maximum);
  // The range of a loaded frame; false otherwise (outputs untouched).
  bool GetRange(int32_t index, int32_t *minimum, int32_t *maximum) const;
  // Every queued frame back to not loaded (its reads were cancelled).
  void ForgetQueued();

 private:
  struct Frame {
    MMframeState state = MM_FRAME_NOT_LOADED;
    uint64_t ticket = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
  };
  Frame *At(int32_t index);
  const Frame *At(int32_t index) const;
  // Every change of a frame's state goes through here: the counts follow.
  void set(Frame &frame, const Frame &value);
  std::vector<Frame> m_frames;
  size_t m_pending = 0;  // not loaded or queued
  size_t m_loaded = 0;
};

/*
 * Tracks the loading state of each frame, with its queue ticket or pixel range, and running totals
 * of pending and loaded frames. Init sizes the table; after that each state change goes through
 * set, which keeps the totals right. The ticket of a queued frame lets IsAwaited tell whether a
 * result is still wanted.
 */
#include "viewer/model/MMframeTable.h"

#include <cstddef>
#include <new>

bool CMMframeTable::Init(int32_t count) {
  if (count < 0) return false;
  m_loaded = 0;
  try {
    m_frames.assign(size_t(count), Frame{});
  } catch (const std::bad_alloc &) {
    m_frames.clear();
    m_pending = 0;
    return false;
  }
  m_pending = m_frames.size();
  return true;
}

CMMframeTable::Frame *CMMframeTable::At(int32_t index) {
  return index >= 0 && size_t(index) < m_frames.size() ? &m_frames[size_t(index)] : nullptr;
}

const CMMframeTable::Frame *CMMframeTable::At(int32_t index) const {
  return index >= 0 && size_t(index) < m_frames.size() ? &m_frames[size_t(index)] : nullptr;
}

MMframeState CMMframeTable::GetState(int32_t index) const {
  const Frame *f = At(index);
  return f ? f->state : MM_FRAME_NOT_LOADED;
}

namespace {

bool pending(MMframeState s) { return s == MM_FRAME_NOT_LOADED || s == MM_FRAME_QUEUED; }

}  // namespace

// An index outside the table counts as pending too, because GetState calls it not loaded.
bool CMMframeTable::IsPending(int32_t index) const { return pending(GetState(index)); }

void CMMframeTable::set(Frame &frame, const Frame &value) {
  // The old state must leave the totals before it is overwritten; the new one enters them
  // afterwards.
  if (pending(frame.state)) --m_pending;
  if (frame.state == MM_FRAME_LOADED) --m_loaded;
  frame = value;
  if (pending(frame.state)) ++m_pending;
  if (frame.state == MM_FRAME_LOADED) ++m_loaded;
}

void CMMframeTable::SetNotLoaded(int32_t index) {
  if (Frame *f = At(index)) set(*f, Frame{});
}

void CMMframeTable::SetReadFailed(int32_t index) {
  if (Frame *f = At(index)) set(*f, Frame{MM_FRAME_READ_FAILED, 0, 0, 0});
}

void CMMframeTable::SetQueued(int32_t index, uint64_t ticket) {
  if (Frame *f = At(index)) set(*f, Frame{MM_FRAME_QUEUED, ticket, 0, 0});
}

bool CMMframeTable::IsAwaited(int32_t index, uint64_t ticket) const {
  const Frame *f = At(index);
  // A frame queued again under a new ticket no longer matches the old one, and ticket 0 matches
  // nothing.
  return f && f->state == MM_FRAME_QUEUED && ticket != 0 && f->ticket == ticket;
}

void CMMframeTable::SetLoaded(int32_t index, int32_t minimum, int32_t maximum) {
  if (Frame *f = At(index)) set(*f, Frame{MM_FRAME_LOADED, 0, minimum, maximum});
}

bool CMMframeTable::GetRange(int32_t index, int32_t *minimum, int32_t *maximum) const {
  const Frame *f = At(index);
  if (!f || f->state != MM_FRAME_LOADED) return false;
  if (minimum) *minimum = f->minimum;
  if (maximum) *maximum = f->maximum;
  return true;
}

// Back in the not-loaded state, these frames fail IsAwaited even if their results still arrive.
void CMMframeTable::ForgetQueued() {
  for (Frame &f : m_frames)
    if (f.state == MM_FRAME_QUEUED) set(f, Frame{});
}

// The main frame's cine timer: one window timer of the frame drives every
// playing view. The frame owns one player, forwards its StartCine, StopCine
// and ChangeCineRate to it and calls OnTick for each tick of kTimerId.
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/win/types.h"
#include "viewer/sync/MMsynchro.h"

class CMMcinePlayer {
 public:
  static constexpr UINT_PTR kTimerId = 1;
  // One tick; a view advances on the ticks its divisor divides.
  static constexpr UINT kPeriodMs = 20;
  static constexpr int32_t kMinDivisor = 1;
  static constexpr int32_t kMaxDivisor = 7;
  // The tick count of an idle player; the first tick makes it 2, so a view
  // of divisor 3 steps on the 2nd, 5th, 8th ... tick.
  static constexpr uint32_t kFirstTick = 1;

  // owner: the window that holds the timer (the main frame).
  explicit CMMcinePlayer(HWND owner = nullptr) : m_owner(owner) {}
  ~CMMcinePlayer();
  CMMcinePlayer(const CMMcinePlayer &) = delete;
  CMMcinePlayer &operator=(const CMMcinePlayer &) = delete;

  void SetOwner(HWND owner) { m_owner = owner; }
  // Lists the view (one entry per view: a listed view takes the new
  // divisor) and starts the timer when it is not running; the timer id, 0
  // (nothing added) on failure.
  UINT_PTR Start(HWND view, int32_t divisor);
  // Removes the view; the timer stops with the last entry and the count
  // starts again at kFirstTick. False when the view had none.
  bool Stop(HWND view);
  // The divisor plus delta within 1..7; false when the view has no entry.
  bool ChangeRate(HWND view, int32_t delta);
  // One tick: the application's idle processing once, the count, then,
  // unless a wait dialog is open, CineStep(0) of every playing view whose
  // divisor divides the count; ticks queued meanwhile are dropped after
  // each entry. The walk goes over a copy of the list: an entry a step
  // removed is skipped, one whose window is gone is removed.
  void OnTick();

  // The view's divisor, 0 without entry.
  int32_t GetDivisor(HWND view) const;
  uint32_t GetTicks() const { return m_ticks; }
  bool IsTimerRunning() const { return m_timer != 0; }
  int32_t GetCount() const { return m_list.GetCount(); }

 private:
  void dropQueuedTicks();

  HWND m_owner;
  CSimpleKeyList m_list;
  uint32_t m_ticks = kFirstTick;
  UINT_PTR m_timer = 0;
};

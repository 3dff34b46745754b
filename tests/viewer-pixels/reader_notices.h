// What the node suites put in place of the main window: the reader's
// notices queued as its message queue would hold them, and the study list
// that finds nodes by serial number.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMpixelReader.h"

namespace readertest {

class NoticeQueue : public CMMpixelReadSink {
 public:
  void PostResult(int32_t result, uint64_t ticket) override {
    std::lock_guard<std::mutex> l(m_lock);
    m_notices.push_back({result, ticket});
    m_changed.notify_all();
  }
  void PostState(int32_t) override {}
  bool Pop(std::pair<int32_t, uint64_t> &n, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> l(m_lock);
    if (!m_changed.wait_for(l, wait, [this] { return !m_notices.empty(); })) return false;
    n = m_notices.front();
    m_notices.pop_front();
    return true;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::pair<int32_t, uint64_t>> m_notices;
};

class FakeStudyList : public CMMstudyListLink {
 public:
  SLnode *FindNodeBySerial(int32_t serial) override {
    auto it = nodes.find(serial);
    return it == nodes.end() ? nullptr : it->second;
  }
  void RefreshNode(SLnode *) override { ++refreshes; }
  std::map<int32_t, SLnode *> nodes;
  int refreshes = 0;
};

}  // namespace readertest

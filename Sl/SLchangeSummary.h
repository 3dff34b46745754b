// The listed values of an image's record chain, kept across a read of the
// image's file and written back afterwards: what the directory listed stays.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"

class SLchangeSummary {
 public:
  enum { kKinds = 4, kSlots = 32 };

  SLchangeSummary();
  ~SLchangeSummary();
  SLchangeSummary(const SLchangeSummary &) = delete;
  SLchangeSummary &operator=(const SLchangeSummary &) = delete;

  // Forgets what was kept, then keeps the listed fields of the patient,
  // study, series and image as far as the image's links reach. Texts are
  // kept whole.
  void Snapshot(imageOB *image);
  // Writes back every kept text that is not empty and every integer above 0.
  void Restore(imageOB *image);
  void Clear();

 private:
  // One value: an owned text, or an integer.
  struct Slot {
    char *text = nullptr;
    int32_t value = 0;
  };
  Slot m_slots[kKinds][kSlots];
};

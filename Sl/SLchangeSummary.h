// The listed values of an image's record chain, kept across the fill of the
// chain from the image's agreeing file and written back afterwards: what the
// directory listed stays. The same values of a chain of the file's own tell
// whether the image shows otherwise than its listing.
#pragma once

#include <cstdint>
#include <string>

#include "Ob_db/Db/DBrecords.h"

class SLchangeSummary {
 public:
  enum Kind { kPatient, kStudy, kSeries, kImage, kKinds };
  enum { kSlots = 32 };

  SLchangeSummary();
  ~SLchangeSummary();
  SLchangeSummary(const SLchangeSummary &) = delete;
  SLchangeSummary &operator=(const SLchangeSummary &) = delete;

  // Forgets what was kept, then keeps the listed fields of the patient,
  // study, series and image as far as the image's links reach. Texts are
  // kept whole.
  void Snapshot(imageOB *image);
  // Writes back the patient's kept values, empty ones too, every other kept
  // text that is not empty and every integer above 0.
  void Restore(imageOB *image);
  void Clear();
  // A kept text of a record kind (empty when not kept or not a text field).
  const char *Text(Kind kind, int32_t fieldId) const;
  // Whether every kept value of the patient, study and series but their UIDs
  // (what an image shows of its chain) is the other's.
  bool ShowsAs(const SLchangeSummary &other) const;
  // The same against the values an image's chain holds now (nothing kept).
  bool ShowsAs(imageOB *image) const;
  // Whether every kept value of the patient, study and series, their UIDs
  // too, is the other's: the listing's chain above the image as it was.
  bool ListsAs(const SLchangeSummary &other) const;

 private:
  // Whether the patient's, study's and series' kept values are the other's,
  // their UIDs too or not.
  bool sameAbove(const SLchangeSummary &other, bool uids) const;
  // One value: a text (kept or not), or an integer. A short text is held
  // without a copy on the heap, and a summary kept again reuses its room.
  struct Slot {
    std::string text;
    bool kept = false;
    int32_t value = 0;
    const char *keptText() const { return kept ? text.c_str() : nullptr; }
  };
  Slot m_slots[kKinds][kSlots];
};

// Damaged and unusual DICOMDIRs of tests/support/make_hostile_media.py (two
// patients of one study, one series and two images each): each is read as
// far as it is sound, says what it left out, and lists as pydicom does
// where pydicom reads it.
#include <gtest/gtest.h>

#include "dcd_fixture.h"
#include "support/hostile_media.h"

namespace {

using dcdtest::OwnedDicomdir;

constexpr int kAll = 10;  // records of the undamaged medium

struct DamageCase {
  const char *name;
  bool loads;
  int records;     // records in the tree
  bool asPydicom;  // pydicom reads it and lists the same tree
  bool damaged;    // the read stopped at damage
  int leftOut;     // records read that found no place
  bool cutShort;   // a container claims more than the file holds
};

const DamageCase kDamages[] = {
    {"bad-syntax", false, 0, false, false, 0, false},
    {"big-endian", true, kAll, true, false, 0, false},
    {"cut-meta", false, 0, false, false, 0, false},
    {"cut-record", true, 6, false, true, 0, false},
    {"cut-sequence", true, 0, false, false, 0, true},
    {"empty-sequence", true, 0, true, false, 0, false},
    {"first-is-sequence", true, kAll, true, false, 0, false},
    // The records of the first patient, read before its name's length.
    {"first-is-sequence-long", true, 5, false, true, 0, false},
    {"first-outside", true, kAll, true, false, 0, false},
    {"implicit", true, kAll, true, false, 0, false},
    {"item-long", true, 3, false, true, 0, false},
    {"item-short", true, 4, false, true, 0, false},
    {"lower-outside", true, kAll, false, false, 0, false},
    {"lower-up", true, kAll, false, false, 0, false},
    {"next-back", true, kAll, true, false, 0, false},
    {"next-outside", true, kAll, true, false, 0, false},
    {"next-self", true, kAll, true, false, 0, false},
    {"no-patient", true, 0, true, false, 8, false},
    {"no-preamble", true, kAll, false, false, 0, false},
    {"no-sequence", false, 0, false, false, 0, false},
    {"no-series", true, 4, false, false, 4, false},
    {"not-media-class", true, kAll, false, false, 0, false},
    {"says-explicit", true, kAll, true, false, 0, false},
    {"says-implicit", true, kAll, true, false, 0, false},
    {"sequence-long", true, kAll, true, false, 0, true},
    {"sequence-short", true, 6, false, false, 4, false},
    {"pydicom-first-is-sequence-long", true, 5, false, true, 0, false},
    {"sequence-tag-after", true, kAll, false, false, 0, false},
    {"trailing", true, kAll, true, false, 0, false},
    {"vr-offset", true, kAll, false, false, 0, false},
    {"vr-unknown", true, kAll, true, false, 0, false},
    {"zeros", true, 3, false, true, 0, false},
};

TEST(DCDdamaged, ReadAsFarAsSoundAndSaysWhatWasLeftOut) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  std::vector<std::string> oraclePaths, ours;
  for (const DamageCase &c : kDamages) {
    SCOPED_TRACE(c.name);
    const std::string folder = media / (std::string("dd-") + c.name);
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(folder.c_str());
    const int32_t status = dd->Load();
    EXPECT_EQ(status == DCOD_OK, c.loads) << dd->GetLastMessage();
    const std::string listed = dcdtest::listing(dd.get());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), c.records) << listed;
    EXPECT_EQ(dd->GetDamagedAt() >= 0, c.damaged);
    EXPECT_EQ(dd->GetRecordsLeftOut(), c.leftOut);
    EXPECT_EQ(dd->WasCutShort(), c.cutShort);
    // Each file here that fails is a DICOMDIR by its meta: damaged past reading.
    EXPECT_EQ(dd->WasDamagedDicomdir(), !c.loads);
    // A file set read in part is never written over.
    if (c.loads && (c.damaged || c.leftOut > 0)) {
      EXPECT_FALSE(dd->IsWritable());
    }
    if (c.asPydicom) {
      oraclePaths.push_back(folder + "/DICOMDIR");
      ours.push_back(listed);
    }
  }
  if (!dcdtest::havePydicom()) return;
  EXPECT_EQ(dcdtest::pydicomListings(oraclePaths), ours);
}

}  // namespace

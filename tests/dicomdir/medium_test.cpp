// A medium passed between this program and other tools: made by DCMTK,
// updated through the API, edited by DCMTK, updated again. Every tool reads
// the same index, and the names in every character set.
#include <gtest/gtest.h>

#include "dcd_fixture.h"

using namespace dcdtest;

namespace {

const int kImages = 60;  // made by each side

// Image n (1-based) of the medium: the people in turn.
ImageAttributes imageOf(int n) { return personImage(kPeople[size_t(n) % std::size(kPeople)], n); }

int countLines(const std::string &text, const std::string &word) {
  int n = 0;
  for (const std::string &line : linesOf(text)) n += line.find(word) != std::string::npos;
  return n;
}

}  // namespace

TEST(DCDmedium, MadeByDcmtkUpdatedEditedAndUpdatedAgain) {
  if (!haveTool("dcmmkdir") || !haveTool("dcmodify") || !haveTool("dciodvfy") || !havePydicom())
    GTEST_SKIP() << "dcmtk, dicom3tools or pydicom is not installed";
  TempDir t, src;
  const std::string path = t / "DICOMDIR";

  // 60 images indexed by DCMTK.
  mkdir((t / "IMG").c_str(), 0755);
  for (int n = 1; n <= kImages; ++n)
    ASSERT_TRUE(writeImage(t / ("IMG/I" + std::to_string(n)), imageOf(n)));
  ASSERT_TRUE(dcmmkdir(t.path, "IMG"));

  // 60 more through the API, in one batch below a folder of their own.
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  for (int n = kImages + 1; n <= 2 * kImages; ++n) {
    const std::string f = src / ("f" + std::to_string(n));
    ASSERT_TRUE(writeImage(f, imageOf(n)));
    ASSERT_EQ(dd->AddFileToSet(f.c_str(), false, nullptr, "API"), DCOD_OK)
        << n << ": " << dd->GetLastMessage();
  }
  ASSERT_EQ(dd->Commit(), DCOD_OK) << dd->GetLastMessage();

  // DCMTK edits the index (and leaves our digest stale).
  int rc = 0;
  run("dcmodify -q -nb -m '(0004,1130)=EDITED' '" + path + "' 2>&1", &rc);
  ASSERT_EQ(rc, 0);

  // Updated again: one image removed with its file, then added back.
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_TRUE(dd->DigestMismatched());
  EXPECT_EQ(dd->GetString(DCM_FileSetID), "EDITED");
  DCDrecord *last = dd->GetLastChild()->FindFirst(DCD_LEVEL_IMAGE, 3);
  ASSERT_NE(last, nullptr);
  last->AddReference();
  char *file = dd->GetReferencedPath(last);
  ASSERT_NE(file, nullptr);
  const std::string removed = file;
  free(file);
  const int number = last->GetInt(DCM_InstanceNumber);
  EXPECT_EQ(dd->RemoveRecord(last), DCOD_OK);
  last->Release();
  EXPECT_FALSE(exists(removed));
  const std::string again = src / "again";
  ASSERT_TRUE(writeImage(again, imageOf(number)));
  ASSERT_EQ(dd->AddFileToSet(again.c_str(), true, nullptr, "API"), DCOD_OK) << dd->GetLastMessage();

  // Every tool reads the same index of 120 images.
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_FALSE(dd->DigestMismatched());
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), 2 * kImages);
  const std::string theirs = pydicomListing(path);
  EXPECT_EQ(countLines(theirs, "IMAGE "), 2 * kImages);
  EXPECT_EQ(listing(dd.get()), theirs);
  const std::vector<std::string> errors = dciodvfyErrors(path);
  EXPECT_TRUE(errors.empty()) << errors.size()
                              << " errors, the first: " << (errors.empty() ? "" : errors[0]);
  // Each patient once, named as pydicom decodes the name.
  const std::vector<std::string> ours = names(dd.get());
  EXPECT_EQ(ours.size(), std::size(kPeople));
  EXPECT_EQ(ours, pydicomNames(path));
}

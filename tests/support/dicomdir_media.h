// The DICOMDIR media of the study-list tests, made once and shared by every
// test process: tests/support/make_dicomdir_media.py (pydicom and dcmmkdir)
// over pydicom's samples, generated files and the character-set people of
// the DICOMDIR tests. The media live in a folder under /tmp named by a digest
// of what makes them; the first process makes them under a lock, later ones
// find them. Tests must not change them: copy a medium first (copyMedium).
//
//   main      samples, character sets, RESULTS/INTERPRETATION records, two
//             anonymous patients, two PATIENT records sharing a key ("SHARED"),
//             malformed dates, times and numbers, an unreachable file ID
//   many      1,100 studies (11 patients of 100)
//   empty     no records
//   readonly  main with files 0444 and folders 0555
//   lower     main with lower-case names and ";1" after file names
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dicomdir/dcd_fixture.h"
#include "support/files.h"
#include "support/generated_once.h"

namespace testsupport {

inline const char kMediaGenerator[] = QY_SOURCE_DIR "/tests/support/make_dicomdir_media.py";
inline const char kMediaReport[] = QY_SOURCE_DIR "/tests/data/import/report_text.dcm";

struct DicomdirMedia {
  std::string root;    // empty when the media could not be made
  std::string reason;  // why not, for GTEST_SKIP
  std::string operator/(const std::string &medium) const { return root + "/" + medium; }
};

namespace detail {

// The character-set people of the DICOMDIR tests, as files for dcmmkdir.
inline bool writePeople(const std::string &folder) {
  mkdir(folder.c_str(), 0755);
  int n = 0;
  for (const dcdtest::Person &p : dcdtest::kPeople) {
    ++n;
    if (!dcdtest::writeImage(folder + "/I" + std::to_string(n), dcdtest::personImage(p, n)))
      return false;
  }
  return true;
}

inline DicomdirMedia makeMedia() {
  DicomdirMedia media;
  if (!dcdtest::haveTool("dcmmkdir")) {
    media.reason = "dcmtk (dcmmkdir) is not installed";
    return media;
  }
  if (!dcdtest::havePydicom()) {
    media.reason = "/usr/bin/python3 with pydicom is not installed";
    return media;
  }
  // Named by what makes the media: the generator, the report and the people.
  uint64_t h = digestOf(support::readFile(kMediaGenerator));
  h = digestOf(support::readFile(kMediaReport), h);
  for (const dcdtest::Person &p : dcdtest::kPeople) h = digestOf(p.name, h);
  media.root = generatedOnce(
      "qy_dicomdir_media", h, "readonly/DICOMDIR",
      [](const std::string &work) {
        mkdir(work.c_str(), 0755);
        int rc = -1;
        if (writePeople(work + "/people")) {
          dcdtest::run("/usr/bin/python3 '" + std::string(kMediaGenerator) + "' '" + work +
                           "/media' '" + kMediaReport + "' '" + work + "/people' 2>&1",
                       &rc);
        }
        return rc == 0 ? work + "/media" : std::string();
      },
      &media.reason);
  return media;
}

}  // namespace detail

// The media, made on the first call of the process (or found).
inline const DicomdirMedia &dicomdirMedia() {
  static const DicomdirMedia media = detail::makeMedia();
  return media;
}

// A writable copy of a medium in folder (made; must not exist): true when
// copied.
inline bool copyMedium(const std::string &medium, const std::string &folder) {
  const DicomdirMedia &m = dicomdirMedia();
  if (m.root.empty()) return false;
  int rc = -1;
  dcdtest::run("cp -R '" + (m / medium) + "' '" + folder + "' && chmod -R u+w '" + folder + "'",
               &rc);
  return rc == 0;
}

}  // namespace testsupport

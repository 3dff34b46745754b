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

namespace testsupport {

inline const char kMediaGenerator[] = QY_SOURCE_DIR "/tests/support/make_dicomdir_media.py";
inline const char kMediaReport[] = QY_SOURCE_DIR "/tests/data/import/report_text.dcm";

struct DicomdirMedia {
  std::string root;    // empty when the media could not be made
  std::string reason;  // why not, for GTEST_SKIP
  std::string operator/(const std::string &medium) const { return root + "/" + medium; }
};

namespace detail {

inline uint64_t digestOf(const std::string &path, uint64_t h) {
  for (char c : dcdtest::readAll(path)) h = (h ^ uint64_t(uint8_t(c))) * 1099511628211ull;
  return h;
}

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
  uint64_t h = digestOf(kMediaGenerator, 1469598103934665603ull);
  h = digestOf(kMediaReport, h);
  for (const dcdtest::Person &p : dcdtest::kPeople)
    for (const char *c = p.name; *c; ++c) h = (h ^ uint64_t(uint8_t(*c))) * 1099511628211ull;
  char name[96];
  snprintf(name, sizeof name, "/tmp/qy_dicomdir_media_%u_%016llx", unsigned(getuid()),
           (unsigned long long)h);
  const std::string root = name;
  const int lock = open((root + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    media.reason = "cannot lock " + root + ".lock";
    if (lock >= 0) close(lock);
    return media;
  }
  if (!dcdtest::exists(root + "/readonly/DICOMDIR")) {
    const std::string work = root + ".work";
    dcdtest::run("chmod -R u+w '" + work + "' 2>/dev/null; rm -rf '" + work + "'");
    mkdir(work.c_str(), 0755);
    int rc = -1;
    if (writePeople(work + "/people")) {
      dcdtest::run("/usr/bin/python3 '" + std::string(kMediaGenerator) + "' '" + work +
                       "/media' '" + kMediaReport + "' '" + work + "/people' 2>&1",
                   &rc);
    }
    if (rc != 0 || rename((work + "/media").c_str(), root.c_str()) != 0) {
      media.reason = "the media generator failed";
      flock(lock, LOCK_UN);
      close(lock);
      return media;
    }
    dcdtest::run("rm -rf '" + work + "'");
  }
  flock(lock, LOCK_UN);
  close(lock);
  media.root = root;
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

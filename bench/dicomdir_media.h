// A large DICOMDIR for the study-list benchmarks, written by this system's
// own DICOMDIR writer: by default 20,000 images, 5,000 of them in the one
// series of patient "BIG" (listed first), the others 15 to a series, one
// series to a study, four studies to each of 250 patients. Every referenced
// file exists (empty: listings never read it).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtags.h"

namespace benchmedia {

struct LargeDicomdirLayout {
  int patients = 250;
  int studiesPerPatient = 4;
  int imagesPerSeries = 15;
  int bigSeriesImages = 5000;
  int Images() const { return patients * studiesPerPatient * imagesPerSeries + bigSeriesImages; }
};

// UIDs of the big series' patient, study and series.
inline const char kBigPatientId[] = "BIG";
inline const char kBigStudyUid[] = "1.2.826.0.1.3680043.10.511.49.1";
inline const char kBigSeriesUid[] = "1.2.826.0.1.3680043.10.511.49.1.1";

namespace detail {

inline const char kImageClass[] = "1.2.840.10008.5.1.4.1.1.7";
inline const char kSyntax[] = "1.2.840.10008.1.2.1";

inline DCDrecord *child(DCDrecord *parent, const char *type,
                        std::initializer_list<DCDpair> values) {
  DCDrecord *r = DCDnewRecord(type);
  if (!r) return nullptr;
  r->SetValues(values.begin(), int32_t(values.size()));
  parent->InsertAt(r, -1, true);  // the tree takes the record's reference
  return r;
}

inline DCDpair text(uint32_t tag, const std::string &value) {
  // Texts are copied by the record at once.
  return DCDpair{tag, DCDvalue::Text(value.c_str())};
}

// One series of count images, files in folder/<fileFolder>.
inline bool series(const std::string &folder, DCDrecord *study, const std::string &uid,
                   const std::string &fileFolder, int count) {
  const std::string seriesFolder = folder + "/" + fileFolder;
  mkdir(seriesFolder.c_str(), 0755);
  DCDrecord *se = child(study, "SERIES",
                        {text(DCM_SeriesInstanceUID, uid), text(DCM_Modality, "OT"),
                         DCDpair{DCM_SeriesNumber, DCDvalue::Int(1)},
                         text(DCM_SeriesDate, "20200102"), text(DCM_SeriesTime, "101112")});
  if (!se) return false;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    snprintf(name, sizeof name, "I%05d", i);
    const std::string fileId = fileFolder + "\\" + name, sop = uid + "." + std::to_string(i);
    const std::string path = seriesFolder + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
    if (!child(
            se, "IMAGE",
            {text(DCM_ReferencedFileID, fileId), text(DCM_ReferencedSOPClassUIDInFile, kImageClass),
             text(DCM_ReferencedSOPInstanceUIDInFile, sop),
             text(DCM_ReferencedTransferSyntaxUIDInFile, kSyntax),
             DCDpair{DCM_InstanceNumber, DCDvalue::Int(i)}, DCDpair{DCM_Rows, DCDvalue::Int(8)},
             DCDpair{DCM_Columns, DCDvalue::Int(8)}}))
      return false;
  }
  return true;
}

inline DCDrecord *patient(DCDdicomdir *dd, const std::string &id, const std::string &name) {
  return child(dd, "PATIENT",
               {text(DCM_PatientName, name), text(DCM_PatientID, id),
                text(DCM_PatientBirthDate, "19700101"), text(DCM_PatientSex, "O")});
}

inline DCDrecord *study(DCDrecord *patient, const std::string &uid, int n) {
  char date[16];
  snprintf(date, sizeof date, "2019%02d%02d", n % 12 + 1, n % 28 + 1);
  return child(
      patient, "STUDY",
      {text(DCM_StudyInstanceUID, uid), text(DCM_StudyDate, date), text(DCM_StudyTime, "101112"),
       text(DCM_StudyID, std::to_string(n)), text(DCM_AccessionNumber, "A" + std::to_string(n)),
       text(DCM_StudyDescription, "Study " + std::to_string(n))});
}

}  // namespace detail

// Writes "DICOMDIR" and the (empty) image files into folder, which must
// exist and hold no DICOMDIR: true when saved.
inline bool makeLargeDicomdir(const std::string &folder, const LargeDicomdirLayout &layout = {}) {
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(folder.c_str());
  bool ok = true;
  DCDrecord *big = detail::patient(dd, kBigPatientId, "Big^Series");
  DCDrecord *bigStudy = big ? detail::study(big, kBigStudyUid, 0) : nullptr;
  ok = bigStudy && detail::series(folder, bigStudy, kBigSeriesUid, "BIG", layout.bigSeriesImages);
  for (int p = 0; ok && p < layout.patients; ++p) {
    char id[16], name[32];
    snprintf(id, sizeof id, "P%04d", p);
    snprintf(name, sizeof name, "Patient^Number%04d", p);
    DCDrecord *pr = detail::patient(dd, id, name);
    ok = pr != nullptr;
    for (int s = 0; ok && s < layout.studiesPerPatient; ++s) {
      const std::string uid =
          "1.2.826.0.1.3680043.10.511.49.2." + std::to_string(p) + "." + std::to_string(s);
      DCDrecord *st = detail::study(pr, uid, p * layout.studiesPerPatient + s);
      char fileFolder[16];
      snprintf(fileFolder, sizeof fileFolder, "S%06d", p * layout.studiesPerPatient + s);
      ok = st && detail::series(folder, st, uid + ".1", fileFolder, layout.imagesPerSeries);
    }
  }
  ok = ok && dd->Save() == DCOD_OK;
  dd->Destroy();
  return ok;
}

}  // namespace benchmedia

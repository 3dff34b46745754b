// Loads arbitrary bytes as the DICOMDIR of a folder, walks and queries the
// tree, resolves every referenced file and saves it again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtags.h"

namespace {

std::string folder() {
  static std::string path;
  if (path.empty()) {
    char tmpl[] = "/tmp/dcdfuzzXXXXXX";
    path = mkdtemp(tmpl);
  }
  return path;
}

// Every presentation record's file and references.
void walkPresentations(DCDdicomdir *dd, DCDrecord *record) {
  for (DCDrecord *c = record->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (auto *p = dynamic_cast<DCDpresentationRecord *>(c)) {
      free(dd->GetReferencedPath(p));
      size_t frames = 0;
      for (const DCDpresentationReference &r : p->GetReferences()) frames += r.frames.size();
      if (frames > kDCDmaxPresentationFrames) abort();
    }
    walkPresentations(dd, c);
  }
}

// A load read only, as a large file is, with the records made through the
// dataset tree or straight from their items' bytes: what it says and the
// records' dump.
std::string readOnlyLoad(const std::string &dir, bool direct) {
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(dir.c_str());
  dd->SetMaxEditableSize(0);
  dd->SetDirectItemRead(direct);
  std::string text = std::to_string(dd->Load()) + dd->GetLastMessage() +
                     std::to_string(dd->GetRecordsLeftOut()) + std::to_string(dd->GetDamagedAt());
  char *dump = nullptr;
  size_t size = 0;
  if (FILE *f = open_memstream(&dump, &size)) {
    for (DCDrecord *c = dd->GetFirstChild(); c; c = c->GetNextSibling()) c->Dump(f);
    fclose(f);
    text.append(dump, size);
    free(dump);
  }
  dd->Destroy();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string dir = folder();
  const std::string file = dir + "/DICOMDIR";
  FILE *f = fopen(file.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  if (readOnlyLoad(dir, true) != readOnlyLoad(dir, false)) abort();
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(dir.c_str());
  if (dd->Load() == DCOD_OK) {
    for (DCDrecord *r = dd->FindFirst(DCD_LEVEL_IMAGE, 4); r; r = r->FindNext(DCD_LEVEL_IMAGE, dd))
      free(dd->GetReferencedPath(r));
    walkPresentations(dd, dd);
    DCDrecord *cursor = nullptr;
    const DCDpair name = {DCM_PatientName, DCDvalue::Text("*A*")};
    for (int i = 0; i < 64; ++i) {
      DCDfindPatient(dd, &cursor, &name, 1);
      if (!cursor) break;
    }
    DCDreleaseCursor(&cursor);
    dd->AddCriterion(DCM_Modality, "CT");
    for (int i = 0; i < 64; ++i) {
      dd->FindPatientByCriteria(&cursor);
      if (!cursor) break;
    }
    DCDreleaseCursor(&cursor);
    dd->Save();
  }
  dd->Destroy();
  return 0;
}

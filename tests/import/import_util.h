// Helpers of the import and export tests: fixture paths, importing a file
// into a chain of records, releasing the chain, and the independent reader.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"

namespace importtest {


inline std::string fixture(const char *name) { return std::string(QY_SOURCE_DIR) + "/tests/data/import/" + name; }

inline std::string publicFile(const char *name) {
  return std::string("/usr/lib/python3/dist-packages/pydicom/data/test_files/") + name;
}

inline bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Releases an image and the records above it.
inline void releaseImageChain(imageOB *image) { OBimageChainFree(image); }

// Releases an imported text or datalist with the study and patient made for it.
inline void releaseTextChain(textOB *text) {
  studyOB *study = static_cast<studyOB *>(text->parent);
  patientOB *patient = study ? study->patient : nullptr;
  OBtextFree(text);
  if (study) OBstudyFree(study);
  if (patient) OBpatientFree(patient);
}
inline void releaseDatalistChain(datalistOB *list) {
  studyOB *study = list->study;
  patientOB *patient = study ? study->patient : nullptr;
  OBdatalistFree(list);
  if (study) OBstudyFree(study);
  if (patient) OBpatientFree(patient);
}

// Imports a file by path; *record in and out.
inline int importPath(const std::string &path, DBobject **record) {
  DCODconfig *config = nullptr;
  DCODheader *header = nullptr;
  DCODnewConfig(&config, DCOD_CFG_FILE_PATH, path.c_str(), DCOD_CFG_END);
  DCODnewHeader(&header, DCOD_HDR_END);
  int r = DCODimportFile(config, header, record);
  DCODdeleteConfig(&config);
  DCODdeleteHeader(&header);
  return r;
}

struct OracleElement {
  long long offset = -1;
  long long length = 0;
  std::string text;
};

using OracleFile = std::map<std::string, OracleElement>;

// The independent reader's view of the files' top-level elements, keyed by
// "GGGG,EEEE", one map per file (one run for all: the reader starts slowly);
// empty maps when python3 with pydicom is not there.
inline std::vector<OracleFile> oracle(const std::vector<std::string> &paths) {
  std::vector<OracleFile> out(paths.size());
  std::string cmd = "/usr/bin/python3 " + std::string(QY_SOURCE_DIR) + "/tests/import/oracle.py";
  for (const std::string &p : paths) cmd += " '" + p + "'";
  cmd += " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t i = s.find('\t'), a = s.find('\t', i + 1), b = s.find('\t', a + 1), c = s.find('\t', b + 1);
    if (i == std::string::npos || a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
    size_t index = size_t(atoi(s.substr(0, i).c_str()));
    if (index >= out.size()) continue;
    OracleElement e;
    e.offset = atoll(s.substr(a + 1, b - a - 1).c_str());
    e.length = atoll(s.substr(b + 1, c - b - 1).c_str());
    e.text = s.substr(c + 1);
    out[index][s.substr(i + 1, a - i - 1)] = e;
  }
  pclose(p);
  return out;
}

// pydicom's decoding of the stored names (tests/import/name_oracle.py), one
// map per file keyed as the script says; empty when pydicom is not there.
inline std::vector<std::map<std::string, std::string>> nameOracle(
    const std::vector<std::string> &paths) {
  std::vector<std::map<std::string, std::string>> out(paths.size());
  std::string cmd =
      "/usr/bin/python3 " + std::string(QY_SOURCE_DIR) + "/tests/import/name_oracle.py";
  for (const std::string &p : paths) cmd += " '" + p + "'";
  FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return {};
  char line[1024];
  size_t lines = 0;
  while (fgets(line, sizeof line, p)) {
    std::string s(line, strcspn(line, "\n"));
    size_t a = s.find('\t'), b = a == std::string::npos ? a : s.find('\t', a + 1);
    if (b == std::string::npos) continue;
    size_t index = size_t(atoi(s.c_str()));
    if (index < out.size()) out[index][s.substr(a + 1, b - a - 1)] = s.substr(b + 1), ++lines;
  }
  if (pclose(p) != 0 || lines == 0) return {};
  return out;
}

}  // namespace importtest

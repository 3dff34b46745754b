// Helpers of the DICOMDIR tests: temporary folders, public sample media,
// listings of a loaded tree and of an independent reader, small image files.
#pragma once
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/BAstream.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCOD.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODwrapper.h"

namespace dcdtest {

// A directory object the test owns: given up with Destroy when the owner goes.
struct DestroyDicomdir {
  void operator()(DCDdicomdir *dd) const { dd->Destroy(); }
};
using OwnedDicomdir = std::unique_ptr<DCDdicomdir, DestroyDicomdir>;

inline int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/dcdtestXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline const char *kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests";

inline bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

inline bool haveSamples() { return exists(std::string(kSamples) + "/DICOMDIR"); }
inline bool haveTool(const char *tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}
inline bool havePydicom() { return system("/usr/bin/python3 -c 'import pydicom' >/dev/null 2>&1") == 0; }

inline std::string run(const std::string &cmd, int *exitCode = nullptr) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (exitCode) *exitCode = rc;
  return out;
}

inline std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::vector<char> readAll(const std::string &path) {
  std::vector<char> data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

inline void writeAll(const std::string &path, const std::vector<char> &data) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

inline std::string keyOf(DCDrecord *r) {
  const char *k = r->GetKeyText();
  return k ? k : "";
}

// One line per record in tree order: level, identity and, for instances,
// the referenced file ID.
inline void listInto(DCDrecord *r, int depth, std::string &out) {
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) {
    out += std::string(size_t(depth) * 2, ' ');
    switch (c->GetLevel()) {
      case DCD_LEVEL_PATIENT: out += "PATIENT " + c->GetString(DCM_PatientID); break;
      case DCD_LEVEL_STUDY: out += "STUDY " + keyOf(c); break;
      case DCD_LEVEL_SERIES: out += "SERIES " + keyOf(c); break;
      case DCD_LEVEL_IMAGE: out += "IMAGE " + c->GetString(DCM_ReferencedFileID); break;
      default: out += std::string(c->GetLevelName()); break;
    }
    out += "\n";
    listInto(c, depth + 1, out);
  }
}

inline std::string listing(DCDdicomdir *dd) {
  std::string out;
  listInto(dd, 0, out);
  return out;
}

// A script run by /usr/bin/python3 with the arguments; its standard output.
inline std::string runPython(const std::string &script, const std::vector<std::string> &args) {
  // A script of its own per call: tests run in parallel.
  char scriptPath[] = "/tmp/dcd_pyXXXXXX";
  int fd = mkstemp(scriptPath);
  if (fd < 0) return {};
  FILE *f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    return {};
  }
  fputs(script.c_str(), f);
  fclose(f);
  std::string cmd = "/usr/bin/python3 " + std::string(scriptPath);
  for (const std::string &a : args) cmd += " '" + a + "'";
  const std::string out = run(cmd + " 2>/dev/null");
  unlink(scriptPath);
  return out;
}

// The same listings from pydicom's reading of the records (it follows the
// offsets itself), one per file, each ended by a line "=====".
inline std::vector<std::string> pydicomListings(const std::vector<std::string> &paths) {
  const char *script =
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "import pydicom\n"
      "def walk(recs, depth):\n"
      "  for r in recs:\n"
      "    t = r.DirectoryRecordType.strip()\n"
      "    pad = '  ' * depth\n"
      "    if t == 'PATIENT': print(pad + 'PATIENT ' + str(r.get('PatientID', '')))\n"
      "    elif t == 'STUDY': print(pad + 'STUDY ' + str(r.get('StudyInstanceUID', '')))\n"
      "    elif t == 'SERIES': print(pad + 'SERIES ' + str(r.get('SeriesInstanceUID', '')))\n"
      "    elif t == 'IMAGE':\n"
      "      f = r.get('ReferencedFileID', '')\n"
      "      print(pad + 'IMAGE ' + ('\\\\'.join(f) if isinstance(f, pydicom.multival.MultiValue) else str(f)))\n"
      "    else: print(pad + t)\n"
      "    walk(r.children, depth + 1)\n"
      "for name in sys.argv[1:]:\n"
      "  ds = pydicom.dcmread(name)\n"
      "  walk(ds.patient_records, 0)\n"
      "  print('=====')\n";
  const std::string out = runPython(script, paths);
  std::vector<std::string> listings;
  size_t start = 0, end;
  while ((end = out.find("=====\n", start)) != std::string::npos) {
    listings.push_back(out.substr(start, end - start));
    start = end + 6;
  }
  return listings;
}

// pydicom's decoding of the patients' names of a DICOMDIR: one line
// "ID<tab>name" per patient record.
inline std::vector<std::string> pydicomNames(const std::string &path) {
  const std::string out = runPython(
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "import pydicom\n"
      "for r in pydicom.dcmread(sys.argv[1]).patient_records:\n"
      "  print(str(r.get('PatientID', '')) + '\\t' + str(r.get('PatientName', '')))\n",
      {path});
  return linesOf(out);
}

// The same lines from a loaded tree.
inline std::vector<std::string> names(DCDdicomdir *dd) {
  std::vector<std::string> lines;
  for (DCDrecord *p = dd->GetFirstChild(); p; p = p->GetNextSibling())
    if (p->GetLevel() == DCD_LEVEL_PATIENT)
      lines.push_back(p->GetString(DCM_PatientID) + "\t" + p->GetString(DCM_PatientName));
  return lines;
}

// DCMTK's dump of a DICOMDIR: the top-level elements outside the File Meta
// and one text per directory record, each without what a rewrite changes
// (offsets, the items' lengths and delimiters, group lengths).
struct RecordDump {
  std::vector<std::string> top, records;
};
inline RecordDump recordDump(const std::string &path) {
  RecordDump d;
  const std::string out = run("dcmdump -q '" + path + "' 2>/dev/null");
  std::string current;
  bool inItem = false, inMeta = false;
  for (const std::string &line : linesOf(out)) {
    if (line.find("# Dicom-Meta-Information-Header") != std::string::npos) inMeta = true;
    if (line.find("# Dicom-Data-Set") != std::string::npos) inMeta = false;
    const size_t tag = line.find('(');
    if (inMeta || tag == std::string::npos || line.size() < tag + 11) continue;
    const std::string t = line.substr(tag, 11);
    if (t == "(fffe,e000)") {
      inItem = true;
      current.clear();
      continue;
    }
    if (t == "(fffe,e00d)") {
      if (inItem) d.records.push_back(current);
      inItem = false;
      continue;
    }
    if (t == "(0004,1400)" || t == "(0004,1420)" || t == "(0004,1200)" || t == "(0004,1202)" ||
        t == "(0004,1220)" || t == "(fffe,e0dd)" || t.compare(6, 4, "0000") == 0)
      continue;
    if (inItem) current += line.substr(tag) + "\n";
    else d.top.push_back(line.substr(tag));
  }
  return d;
}

// The errors dciodvfy reports for a file.
inline std::vector<std::string> dciodvfyErrors(const std::string &path) {
  std::vector<std::string> errors;
  for (const std::string &line : linesOf(run("dciodvfy '" + path + "' 2>&1")))
    if (line.compare(0, 5, "Error") == 0) errors.push_back(line);
  return errors;
}

// Runs dcmmkdir in folder over the files below subfolder: 1 when it made
// the DICOMDIR.
inline bool dcmmkdir(const std::string &folder, const std::string &subfolder, const std::string &options = "") {
  int rc = 0;
  run("cd '" + folder + "' && dcmmkdir -q " + options + " +r '" + subfolder + "' 2>&1", &rc);
  return rc == 0;
}

// pydicom's listing of one file ("unreadable" when it could not read it).
inline std::string pydicomListing(const std::string &path) {
  const std::vector<std::string> one = pydicomListings({path});
  return one.empty() ? "unreadable" : one[0];
}

// Copies a folder tree with every name lower-cased and, for files but
// "dicomdir", an ISO 9660 version suffix.
inline bool copyLowerCase(const std::string &from, const std::string &to) {
  DIR *d = opendir(from.c_str());
  if (!d) return false;
  mkdir(to.c_str(), 0755);
  bool ok = true;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string lower = name;
    for (char &c : lower) c = char(tolower((unsigned char)c));
    const std::string src = from + "/" + name;
    struct stat st;
    if (stat(src.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ok = copyLowerCase(src, to + "/" + lower) && ok;
    } else {
      writeAll(to + "/" + lower + (lower == "dicomdir" ? "" : ".;1"), readAll(src));
    }
  }
  closedir(d);
  return ok;
}

// A small Secondary Capture-like file written by our own writer.
struct ImageAttributes {
  std::string patientId = "P1";
  std::string patientName = "DOE^JOHN";
  std::string studyUid = "1.2.3.4.1";
  std::string studyDate = "20200101";
  std::string seriesUid = "1.2.3.4.1.1";
  std::string modality = "CT";
  int seriesNumber = 1;
  std::string sopUid = "1.2.3.4.1.1.1";
  std::string sopClass = "1.2.840.10008.5.1.4.1.1.2";  // CT image
  int instanceNumber = 1;
  std::string charset;  // (0008,0005), values joined by "\\"
  int rows = 0;         // with rows and columns: an 8-bit monochrome image
  int columns = 0;
};

inline bool writeImage(const std::string &path, const ImageAttributes &s) {
  DCODdataWrapper w;
  if (w.Create() != DCOD_OK) return false;
  DCdata *d = w.GetRoot();
  w.SetMeta(1, s.sopClass.c_str(), s.sopUid.c_str(), "1.2.840.10008.1.2.1", nullptr, nullptr, nullptr, nullptr,
            nullptr);
  if (!s.charset.empty()) DCODputText(d, DCM_SpecificCharacterSet, s.charset.c_str());
  DCODputText(d, DCM_SOPClassUID, s.sopClass.c_str());
  DCODputText(d, DCM_SOPInstanceUID, s.sopUid.c_str());
  DCODputDateText(d, DCM_StudyDate, s.studyDate.c_str());
  DCODputTimeText(d, DCM_StudyTime, "101010");
  DCODputText(d, DCM_StudyID, "1");
  DCODputText(d, DCM_Modality, s.modality.c_str());
  DCODputText(d, DCM_PatientName, s.patientName.c_str());
  DCODputText(d, DCM_PatientID, s.patientId.c_str());
  DCODputText(d, DCM_StudyInstanceUID, s.studyUid.c_str());
  DCODputText(d, DCM_SeriesInstanceUID, s.seriesUid.c_str());
  DCODputInt(d, DCM_SeriesNumber, s.seriesNumber);
  DCODputInt(d, DCM_InstanceNumber, s.instanceNumber);
  if (s.rows > 0 && s.columns > 0) {
    DCODputInt(d, DCM_SamplesPerPixel, 1);
    DCODputText(d, DCM_PhotometricInterpretation, "MONOCHROME2");
    DCODputInt(d, DCM_Rows, s.rows);
    DCODputInt(d, DCM_Columns, s.columns);
    DCODputInt(d, DCM_BitsAllocated, 8);
    DCODputInt(d, DCM_BitsStored, 8);
    DCODputInt(d, DCM_HighBit, 7);
    DCODputInt(d, DCM_PixelRepresentation, 0);
    std::vector<uint8_t> pixels(size_t(s.rows) * size_t(s.columns));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + size_t(s.instanceNumber));
    DCODputBinary(d, DCM_PixelData, pixels.data(), uint32_t(pixels.size()));
  }
  if (w.SetFilePath(path.c_str()) != DCOD_OK || w.PrepareMeta() != DCOD_OK) return false;
  return w.WriteFile() == DCOD_OK;
}

// Patients whose names are written in other character sets (bytes as in
// pydicom's sample files), one of them without any.
struct Person {
  const char *id;
  const char *charset;
  const char *name;
};
inline const Person kPeople[] = {
    {"P1", "", "DOE^JOHN"},
    {"P2", "\\ISO 2022 IR 87",
     "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B"},
    {"P3", "ISO_IR 100", "Buc^J\xe9r\xf4me"},
    {"P4", "\\ISO 2022 IR 149",
     "Hong^Gildong=\x1b$)C\xfb\xf3^\x1b$)C\xd1\xce\xd4\xd7=\x1b$)C\xc8\xab^\x1b$)C\xb1\xe6\xb5\xbf"},
    {"P5", "GB18030", "Wang^XiaoDong=\xcd\xf5^\xd0\xa1\xb6\xab"},
};

// An 8x8 image of person p in study and series p, instance n.
inline ImageAttributes personImage(const Person &p, int n) {
  ImageAttributes a;
  a.patientId = p.id;
  a.patientName = p.name;
  a.charset = p.charset;
  a.studyUid = std::string("1.2.3.7.") + (p.id + 1);
  a.seriesUid = a.studyUid + ".1";
  a.sopUid = a.seriesUid + "." + std::to_string(n);
  a.sopClass = "1.2.840.10008.5.1.4.1.1.7";  // secondary capture
  a.modality = "OT";
  a.instanceNumber = n;
  a.rows = a.columns = 8;
  return a;
}

// A new, empty DICOMDIR in folder.
inline int32_t makeEmptyDicomdir(const std::string &folder) {
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(folder.c_str());
  int32_t s = dd->Save();
  dd->Destroy();
  return s;
}

}  // namespace dcdtest

namespace dcdtest {

// Records built in memory, attached under parent (the root for patients).
inline DCDrecord *addRecord(DCDrecord *parent, const char *type, std::initializer_list<DCDpair> values) {
  DCDrecord *r = DCDnewRecord(type);
  std::vector<DCDpair> v(values);
  r->SetValues(v.data(), int32_t(v.size()));
  parent->InsertAt(r, -1, true);
  return r;
}

inline DCDpair txt(uint32_t tag, const char *t) { return DCDpair{tag, DCDvalue::Text(t)}; }
inline DCDpair num(uint32_t tag, int32_t n) { return DCDpair{tag, DCDvalue::Int(n)}; }

inline int countLevel(DCDrecord *r, int32_t level) {
  int n = 0;
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling())
    n += (c->GetLevel() == level) + countLevel(c, level);
  return n;
}

// File offsets of every value of tag inside the items of a DICOMDIR file.
inline std::vector<int64_t> valueOffsets(const std::string &path, uint32_t tag) {
  std::vector<int64_t> out;
  DCdata *d = nullptr;
  DCODnewData(&d);
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  if (!s) {
    DCODdeleteData(&d);
    return out;
  }
  DCODsetStream(d, s);
  s->close(s);
  if (DCODreadStream(d) == DCOD_OK)
    for (DCelement *e = DCODfindElement(d, nullptr, tag, 1); e; e = DCODfindElement(d, e, tag, 1))
      if (DCvalue *v = DCODnextValue(e, nullptr)) out.push_back(v->hdr.fileOffset);
  DCODdeleteData(&d);
  return out;
}

// Runs body in a child process: what it returns (0..255), or -1 when the
// child did not end normally.
inline int inChild(const std::function<int()> &body) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body() & 0xFF);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: the rights of an unprivileged user, so that a folder without
// write permission refuses writes (root ignores permissions).
inline bool dropPrivileges() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

inline void put32le(std::vector<char> &b, int64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[size_t(at) + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A presentation state made by dcmpsmk for one image, filed by dcmmkdir.
struct StateMedium {
  std::string folder, seriesUid, imageUid, stateUid;
};

// Every shape tests/support/make_presentation_medium.py makes (as written,
// without references, dangling, with frames, hostile lengths, a NUL in the
// file ID), each in its folder below root; empty without dcmtk or pydicom.
inline std::map<std::string, StateMedium> makeStateMedia(const TempDir &root) {
  std::map<std::string, StateMedium> media;
  if (!haveTool("dcmpsmk") || !haveTool("dcmmkdir") || !havePydicom()) return media;
  const std::string maker = QY_SOURCE_DIR "/tests/support/make_presentation_medium.py";
  for (const char *shape : {"plain", "norefs", "dangling", "frames", "hostile", "nulfileid"}) {
    StateMedium m;
    m.folder = root / shape;
    std::istringstream out(run("/usr/bin/python3 " + maker + " '" + m.folder + "' " + shape));
    out >> m.seriesUid >> m.imageUid >> m.stateUid;
    media[shape] = m;
  }
  return media;
}

}  // namespace dcdtest

// Small helpers that build DICOM byte streams for the reader and writer tests.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/BAstream.h"
#include "dicom/DCOD.h"

namespace dcodtest {

struct Bytes {
  std::vector<unsigned char> b;
  bool big = false;  // byte order of what follows (group 0002 is always little endian)

  Bytes &raw(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes &u16(uint16_t v, bool sw) {
    if (sw) {
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v));
    } else {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    }
    return *this;
  }
  Bytes &u32(uint32_t v, bool sw) {
    if (sw) {
      u16(uint16_t(v >> 16), true);
      u16(uint16_t(v), true);
    } else {
      u16(uint16_t(v), false);
      u16(uint16_t(v >> 16), false);
    }
    return *this;
  }
  bool sw(uint16_t g) const { return big && g != 2; }
  Bytes &tag(uint16_t g, uint16_t e) { return u16(g, sw(g)).u16(e, sw(g)); }
  static bool longVR(const std::string &vr) {
    for (const char *l :
         {"OB", "OW", "SQ", "UN", "UT", "OF", "UC", "UR", "OD", "OL", "OV", "SV", "UV"})
      if (vr == l) return true;
    return false;
  }
  // Explicit VR element with the given length (defaults to the value size).
  Bytes &ex(uint16_t g, uint16_t e, const std::string &vr, const std::string &value,
            int64_t len = -1) {
    tag(g, e).raw(vr);
    uint32_t n = len < 0 ? uint32_t(value.size()) : uint32_t(len);
    if (longVR(vr))
      u16(0, false).u32(n, sw(g));
    else
      u16(uint16_t(n), sw(g));
    return raw(value);
  }
  Bytes &im(uint16_t g, uint16_t e, const std::string &value, int64_t len = -1) {
    tag(g, e).u32(len < 0 ? uint32_t(value.size()) : uint32_t(len), sw(g));
    return raw(value);
  }
  Bytes &item(uint32_t len = 0xFFFFFFFFu) { return tag(0xFFFE, 0xE000).u32(len, big); }
  Bytes &itemEnd() { return tag(0xFFFE, 0xE00D).u32(0, big); }
  Bytes &seqEnd() { return tag(0xFFFE, 0xE0DD).u32(0, big); }
  // 128-byte preamble, "DICM" and an explicit little endian meta group
  // (without its group length when withLength is false).
  Bytes &meta(const std::string &ts, const std::string &cls = "1.2.840.10008.5.1.4.1.1.7",
              bool withLength = true) {
    b.insert(b.end(), 128, 0);
    raw("DICM");
    Bytes m;
    m.ex(2, 1, "OB", std::string("\0\1", 2));
    m.ex(2, 2, "UI", pad0(cls));
    m.ex(2, 3, "UI", pad0("1.2.3.4"));
    m.ex(2, 0x10, "UI", pad0(ts));
    m.ex(2, 0x12, "UI", pad0("1.2.3.5"));
    if (withLength) {
      ex(2, 0, "UL", std::string(4, '\0'));
      uint32_t n = uint32_t(m.b.size());
      memcpy(&b[b.size() - 4], &n, 4);
    }
    b.insert(b.end(), m.b.begin(), m.b.end());
    return *this;
  }
  static std::string pad0(std::string s) {
    if (s.size() & 1) s.push_back('\0');
    return s;
  }
  static std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
};

// A temporary file that disappears with the object.
struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<unsigned char> &data = {}) {
    char name[] = "/tmp/dcodtestXXXXXX";
    int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      if (!data.empty() && write(fd, data.data(), data.size()) != ssize_t(data.size()))
        path.clear();
      close(fd);
    }
  }
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
    fclose(f);
    return out;
  }
};

// An empty dataset, deleted with the object.
struct Root {
  DCdata *d = nullptr;
  Root() { DCODnewData(&d); }
  ~Root() { DCODdeleteData(&d); }
  Root(const Root &) = delete;
  Root &operator=(const Root &) = delete;
};

// Writes the dataset to the temporary file through DCODwriteFile (the
// stream let go first: the frames keep their own reference on the input).
inline int32_t writeTo(DCdata *d, const TempFile &f) {
  DCODsetStream(d, nullptr);
  free(d->fileName.text);
  d->fileName.text = nullptr;
  d->fileName.set = 0;
  DCODsetPath(d, f.path.c_str());
  return DCODwriteFile(d);
}

// A dataset read from bytes; the stream stays attached for frame reads.
struct Parsed {
  TempFile file;
  DCdata *d = nullptr;
  int32_t status = 0;
  explicit Parsed(const std::vector<unsigned char> &data) : file(data) { open(); }
  explicit Parsed(const std::string &path) : file() {
    file.path.clear();
    DCODnewData(&d);
    BAstream *s = BAstreamOpen(path.c_str(), "rb");
    if (!s) {
      status = -1;
      return;
    }
    DCODsetStream(d, s);
    s->close(s);
    status = DCODreadStream(d);
  }
  void open() {
    DCODnewData(&d);
    BAstream *s = BAstreamOpen(file.path.c_str(), "rb");
    DCODsetStream(d, s);
    s->close(s);
    status = DCODreadStream(d);
  }
  ~Parsed() { DCODdeleteData(&d); }
  DCelement *top(uint32_t tag) { return DCODfindElement(d, nullptr, tag, 0); }
};

inline std::vector<std::string> texts(DCelement *e) {
  std::vector<std::string> out;
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v))
    out.push_back(DCODgetValueText(v));
  return out;
}

inline std::vector<uint32_t> childTags(void *container) {
  std::vector<uint32_t> out;
  for (DCelement *e = DCODfirstChild(container); e; e = DCODnextSibling(e)) out.push_back(e->tag);
  return out;
}

}  // namespace dcodtest

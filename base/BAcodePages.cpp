/*
 * Maps DICOM character set terms to ISO and ANSI code page names read from an XML file, and
 * converts text with an iconv library loaded at run time. One counted object, guarded by g_lock,
 * serves the whole process: the first acquire loads library and table, and the last release drops
 * them. Lookups and conversions need it to exist and report failure otherwise. A missing file or
 * library does not make the acquire fail; it leaves an empty table or makes conversions return -1.
 */
#include "base/BAcodePages.h"

#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "base/BAstream.h"
#include "base/BAxmlFile.h"
#include "base/MMfolders.h"
#include "platform/win/kernel/iconvmodule.h"
#include "platform/win/kernel/module.h"

typedef void *(*IconvOpenFn)(const char *, const char *);
typedef size_t (*IconvFn)(void *, char **, size_t *, char **, size_t *);
typedef int (*IconvCloseFn)(void *);

struct BAcodePages {
  // Byte-wise order; looked up by C text without a copy.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> table;
  // Outside loading, non-null only together with the three functions below, so BAcodePagesConvert
  // needs to test this field alone.
  HMODULE library = nullptr;
  IconvOpenFn open = nullptr;
  IconvFn convert = nullptr;
  IconvCloseFn close = nullptr;
  int32_t refCount = 0;
  // True between the codepagemapping tags; codepage elements elsewhere are skipped.
  bool insideMapping = false;
  XML_Parser parser = nullptr;  // while the file is read
};

namespace {

std::mutex g_lock;
BAcodePages *g_pages = nullptr;

template <class F>
F procOf(HMODULE m, const char *name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(m, name)));
}

void BAcodePagesLoadIconv(BAcodePages *p) {
  if (!p->library) {
    KernelRegisterIconvModule();
    p->library = LoadLibraryA("libiconv2.dll");
  }
  if (!p->library) return;
  p->open = procOf<IconvOpenFn>(p->library, "libiconv_open");
  p->convert = procOf<IconvFn>(p->library, "libiconv");
  p->close = procOf<IconvCloseFn>(p->library, "libiconv_close");
  // All three or none: a library lacking one of them is unloaded and treated as absent.
  if (!p->open || !p->convert || !p->close) {
    FreeLibrary(p->library);
    p->library = nullptr;
    p->open = nullptr;
    p->convert = nullptr;
    p->close = nullptr;
  }
}

const char *attr(const XML_Char **atts, const char *name) {
  // Expat passes names and values in turn, ended by a null, hence the step of two.
  for (int i = 0; atts && atts[i]; i += 2)
    if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
  return nullptr;
}

void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **atts) {
  BAcodePages *p = static_cast<BAcodePages *>(user);
  if (std::strcmp(name, "codepagemapping") == 0) {
    p->insideMapping = true;
  } else if (p->insideMapping && std::strcmp(name, "codepage") == 0) {
    const char *term = attr(atts, "DICOMcp");
    const char *iso = attr(atts, "ISOcp");
    const char *ansi = attr(atts, "ANSIcp");
    // Out of memory the reading ends, as at a parse error.
    try {
      // A repeated term replaces the earlier entry, and a missing attribute is stored as an empty
      // text. The exception is caught here because it must not pass through Expat's C code.
      p->table[term ? term : ""] =
          std::make_pair(std::string(iso ? iso : ""), std::string(ansi ? ansi : ""));
    } catch (const std::bad_alloc &) {
      XML_StopParser(p->parser, XML_FALSE);
    }
  }
}

void XMLCALL onEnd(void *user, const XML_Char *name) {
  if (std::strcmp(name, "codepagemapping") == 0)
    static_cast<BAcodePages *>(user)->insideMapping = false;
}

// A read or parse error ends the reading; the entries read so far stay.
void BAcodePagesReadFile(BAcodePages *p, BAstream *s) {
  // Kept in the object while feeding, because onStart needs it to stop the parser.
  p->parser = XML_ParserCreate(nullptr);
  if (!p->parser) return;
  XML_SetUserData(p->parser, p);
  XML_SetElementHandler(p->parser, onStart, onEnd);
  BAxmlFeed(p->parser, s);
  XML_ParserFree(p->parser);
  p->parser = nullptr;
  // A reading that broke off inside the mapping never reached onEnd.
  p->insideMapping = false;
}

void BAcodePagesLoadTable(BAcodePages *p) {
  if (!p->table.empty()) return;
  char *path = MMfindConfigFile("codepages.xml");
  if (!path) return;
  // Only a regular file: a FIFO or a device would block the study list.
  if (BAstream *s = BAxmlOpenFile(path, nullptr)) {
    BAcodePagesReadFile(p, s);
    s->close(s);
  }
  std::free(path);
}

}  // namespace

BAcodePages *BAcodePagesAcquire(void) {
  // Held during loading as well, so a second caller waits for the complete table instead of seeing
  // a partly filled one.
  std::lock_guard<std::mutex> g(g_lock);
  if (g_pages) {
    g_pages->refCount++;
    return g_pages;
  }
  g_pages = new (std::nothrow) BAcodePages;
  if (!g_pages) return nullptr;
  BAcodePagesLoadIconv(g_pages);
  BAcodePagesLoadTable(g_pages);
  g_pages->refCount = 1;
  return g_pages;
}

void BAcodePagesRelease(void) {
  std::lock_guard<std::mutex> g(g_lock);
  // A release without an object is ignored.
  if (!g_pages || --g_pages->refCount > 0) return;
  g_pages->table.clear();
  if (g_pages->library) FreeLibrary(g_pages->library);
  delete g_pages;
  g_pages = nullptr;
}

int32_t BAcodePagesLookup(const char *dicomTerm, const char **isoName, const char **ansiName) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_pages || !dicomTerm) return 0;
  auto it = g_pages->table.find(dicomTerm);
  if (it == g_pages->table.end()) return 0;
  // The names point into the table, not to copies. They last until the final BAcodePagesRelease,
  // so the caller must keep its reference while using them.
  if (isoName) *isoName = it->second.first.c_str();
  if (ansiName) *ansiName = it->second.second.c_str();
  return 1;
}

size_t BAcodePagesConvert(const char *toCode, const char *fromCode, char **input, size_t *inputLeft,
                          char **output, size_t *outputLeft) {
  IconvOpenFn open;
  IconvFn convert;
  IconvCloseFn close;
  {
    // The lock covers only the copying of the function pointers, so conversions can run side by
    // side. The caller's own reference keeps the library loaded in the meantime.
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_pages || !g_pages->library) return static_cast<size_t>(-1);
    open = g_pages->open;
    convert = g_pages->convert;
    close = g_pages->close;
  }
  if (!toCode || !fromCode) return static_cast<size_t>(-1);
  void *cd = open(toCode, fromCode);
  // iconv_open reports failure as -1, not as null.
  if (cd == reinterpret_cast<void *>(-1)) return static_cast<size_t>(-1);
  // iconv advances the caller's pointers and counts, which show how far it came even when it
  // returns -1. The descriptor is new for each call, so no shift state carries over from one piece
  // of text to the next.
  size_t r = convert(cd, input, inputLeft, output, outputLeft);
  close(cd);
  return r;
}

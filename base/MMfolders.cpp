/*
 * Locates the program's folders and files and takes path texts apart. The folder lookups start
 * from MMgetRootFolder and try subfolders in a fixed order, each returning a heap text that the
 * caller frees, or null. The path helpers step through texts with nextChar, one code page
 * character at a time, and accept both '/' and '\' as separators. CFilePath keeps one path in a
 * fixed buffer and builds on the same helpers to return its parts.
 */
#include "base/MMfolders.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/files.h"
#include "platform/win/kernel/module.h"

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

// Steps one character of the process's code page; a trail byte that looks
// like '\' never counts as a separator.
const char *nextChar(const char *p, const char *end) {
  // Falls back to one byte when no length is given, so that the loops built on this always
  // advance.
  int n = CharLengthACP(p, static_cast<size_t>(end - p));
  return p + (n > 0 ? n : 1);
}

// Start of the last character of s, or null for an empty text.
const char *lastChar(const char *s) {
  // Scans from the front, because in a multi-byte code page the last byte alone does not show
  // where its character starts.
  const char *end = s + strlen(s);
  const char *last = nullptr;
  for (const char *p = s; p < end; p = nextChar(p, end)) last = p;
  return last;
}

bool endsWithSep(const char *s) {
  const char *l = lastChar(s);
  return l && isSep(*l);
}

// Start of the last separator character, or null.
const char *lastSep(const char *s) {
  const char *end = s + strlen(s);
  const char *found = nullptr;
  for (const char *p = s; p < end; p = nextChar(p, end))
    if (isSep(*p)) found = p;
  return found;
}

bool isDir(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// root/name/ when it is a folder, else null.
char *rootSub(const char *name) {
  char *root = MMgetRootFolder();
  if (!root) return nullptr;
  char *joined = MMjoinPath(root, name);
  free(root);
  if (!joined) return nullptr;
  size_t n = strlen(joined);
  // Two more bytes hold the '/' and the terminator. If realloc fails, joined is still allocated
  // and has to be freed.
  char *withSep = static_cast<char *>(realloc(joined, n + 2));
  if (!withSep) {
    free(joined);
    return nullptr;
  }
  withSep[n] = '/';
  withSep[n + 1] = '\0';
  if (isDir(withSep)) return withSep;
  free(withSep);
  return nullptr;
}

bool readWritable(const char *path) { return access(path, R_OK | W_OK) == 0; }

}  // namespace

// The environment variable wins and is returned as it stands. Otherwise the executable's folder is
// used, with a trailing separator, and a build folder is left out: "/opt/app/bin/prog" gives
// "/opt/app/", but "/opt/app/tools/prog" gives "/opt/app/tools/".
extern "C" char *MMgetRootFolder(void) {
  const char *env = getenv("KORVENT_MM_ROOT_FOLDER");
  if (env && *env) return strdup(env);
  char exe[PATH_MAX];
  DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  if (n == 0 || n >= sizeof exe) return nullptr;  // a cut path is no path
  const char *sep = lastSep(exe);
  if (!sep) return nullptr;
  size_t len = static_cast<size_t>(sep - exe) + 1;
  exe[len] = '\0';
  // The folder's own name: between the separator before the last and the last.
  exe[len - 1] = '\0';
  const char *prev = lastSep(exe);
  const char *own = prev ? prev + 1 : exe;
  bool buildFolder = !strcasecmp(own, "bin") || !strcasecmp(own, "debug") || !strcasecmp(own, "release");
  exe[len - 1] = '/';
  // Without a separator before it the build folder has no parent in the text, so "bin/prog" keeps
  // "bin/".
  if (buildFolder && prev) exe[prev - exe + 1] = '\0';
  return strdup(exe);
}

// Joins with exactly one added '/': "/a/ " and "b" give "/a/b". Since the first character stays,
// folder "/" gives "//b". The caller frees the result.
extern "C" char *MMjoinPath(const char *folder, const char *name) {
  if (!folder || !name) return nullptr;
  // Trailing separators and blanks go; the first character always stays.
  const char *end = folder + strlen(folder);
  size_t keep = strlen(folder);
  while (keep > 1) {
    const char *l = nullptr;
    // Finds the last character of the part still kept by scanning again from the start, so a trail
    // byte is not mistaken for a separator.
    for (const char *p = folder; p < folder + keep; p = nextChar(p, end)) l = p;
    if (!l || !(isSep(*l) || *l == ' ')) break;
    keep = static_cast<size_t>(l - folder);
    if (keep == 0) keep = 1;
  }
  size_t nlen = strlen(name);
  char *out = static_cast<char *>(malloc(keep + 1 + nlen + 1));
  if (!out) return nullptr;
  memcpy(out, folder, keep);
  out[keep] = '/';
  memcpy(out + keep + 1, name, nlen + 1);
  return out;
}

// Unlike rootSub, returns the folder without a trailing separator.
extern "C" char *MMgetRootSubFolder(const char *name) {
  if (!name) return nullptr;
  char *root = MMgetRootFolder();
  if (!root) return nullptr;
  char *joined = MMjoinPath(root, name);
  free(root);
  if (joined && isDir(joined)) return joined;
  free(joined);
  return nullptr;
}

// Returns the first of the three that exists as a folder below the root, with a trailing '/'.
extern "C" char *MMgetBinFolder(void) {
  static const char *const names[] = {"bin", "debug", "release"};
  for (const char *name : names)
    if (char *f = rootSub(name)) return f;
  return nullptr;
}

extern "C" char *MMgetLibraryFolder(void) { return MMgetBinFolder(); }

// Falls back to the bin folder; MMgetConfigFolder in turn falls back to this one, so the chain is
// config, etc, bin, debug, release.
extern "C" char *MMgetEtcFolder(void) {
  if (char *f = rootSub("etc")) return f;
  return MMgetBinFolder();
}

extern "C" char *MMgetConfigFolder(void) {
  if (char *f = rootSub("config")) return f;
  return MMgetEtcFolder();
}

extern "C" char *MMfindFileInFolder(const char *folder, const char *name) {
  char *path = MMjoinPath(folder, name);
  if (!path) return nullptr;
  struct stat st;
  // Accepts whatever is not a folder, devices and FIFOs included; a caller that needs a regular
  // file must check further.
  if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) return path;
  free(path);
  return nullptr;
}

// A file missing from the config folder is looked for in etc as well, so a config folder need not
// hold every file.
extern "C" char *MMfindConfigFile(const char *name) {
  char *found = nullptr;
  if (char *config = MMgetConfigFolder()) {
    found = MMfindFileInFolder(config, name);
    free(config);
  }
  if (!found) {
    if (char *etc = MMgetEtcFolder()) {
      found = MMfindFileInFolder(etc, name);
      free(etc);
    }
  }
  return found;
}

// Tries HOME, then the user database, then the temporary folder, and appends relativePath to the
// first that qualifies. Gives 0 with an empty output when none does, or 0 with a cut path when the
// result does not fit.
extern "C" int32_t MMgetHomeFolder(char *output, uint32_t size, const char *relativePath) {
  if (!output || size == 0) return 0;
  output[0] = '\0';
  // Candidates in order; the first of more than two characters wins.
  char home[PATH_MAX] = "";
  auto take = [&](const char *dir, bool mustBeWritable) {
    // Reserves two bytes for the separator that may be added and for the terminator.
    if (!dir || strlen(dir) + 2 > sizeof home) return false;  // does not fit: not a candidate
    strcpy(home, dir);
    if (!endsWithSep(home)) strcat(home, "/");
    // The length includes the separator: "/" is turned down, "/a/" is long enough.
    if (strlen(home) <= 2 || (mustBeWritable && !readWritable(home))) {
      home[0] = '\0';
      return false;
    }
    return true;
  };
  bool found = take(getenv("HOME"), true);
  if (!found) {
    struct passwd pw, *res = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res) found = take(res->pw_dir, true);
  }
  if (!found) {
    char tmp[MAX_PATH];
    DWORD n = GetTempPathA(sizeof tmp, tmp);
    // The temporary folder is taken without the writability test the other two must pass.
    if (n > 0 && n < sizeof tmp) found = take(tmp, false);
  }
  if (!found) return 0;
  return MMappendPath(home, relativePath ? relativePath : "", size, output);
}

// Writes as much as fits, always terminated, and returns 1 only if nothing was cut. "/a" and "/b"
// need size 5 for "/a/b"; with size 4 the output is "/a/" and the result 0.
extern "C" int32_t MMappendPath(const char *folder, const char *relativePath, uint32_t size, char *output) {
  if (!output || size == 0) return 0;
  if (!folder) folder = "";
  if (!relativePath) relativePath = "";
  while (isSep(*relativePath)) ++relativePath;
  // An empty folder also gets the separator, so "" and "b" give "/b".
  const bool addSep = !endsWithSep(folder);
  size_t flen = strlen(folder), rlen = strlen(relativePath);
  size_t total = flen + (addSep ? 1 : 0) + rlen;
  size_t room = size - 1;
  size_t pos = 0;
  auto put = [&](const char *s, size_t n) {
    // pos never exceeds room, so the subtraction cannot wrap and one byte stays free for the
    // terminator.
    size_t k = n < room - pos ? n : room - pos;
    memcpy(output + pos, s, k);
    pos += k;
  };
  put(folder, flen);
  if (addSep) put("/", 1);
  put(relativePath, rlen);
  output[pos] = '\0';
  return total <= room ? 1 : 0;
}

// Returns the byte offset of the last dot and copies the extension with its dot: "/a/b.txt" gives
// 4 and ".txt". A dot in a folder name ("/a.b/c") or at the very end gives -1. A small output is
// cut without changing the result.
extern "C" int32_t MMfindExtension(const char *path, char *output, uint32_t size) {
  if (output && size > 0) output[0] = '\0';
  if (!path) return -1;
  const char *end = path + strlen(path);
  const char *dot = nullptr;
  const char *sep = nullptr;
  for (const char *p = path; p < end; p = nextChar(p, end)) {
    if (*p == '.') dot = p;
    if (isSep(*p)) sep = p;
  }
  if (!dot || (sep && dot < sep) || dot + 1 == end) return -1;
  if (output && size > 0) {
    size_t n = static_cast<size_t>(end - dot);
    if (n > size - 1) n = size - 1;
    memcpy(output, dot, n);
    output[n] = '\0';
  }
  return static_cast<int32_t>(dot - path);
}

extern "C" int32_t MMisRegularFile(const char *path) {
  if (!path || !*path) return 0;
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  // Existing files marked hidden, system or offline are answered with 0 too, not just folders.
  return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_OFFLINE)) ? 0 : 1;
}

// Creates each level in turn: for "/a/b" first "/a/", then "/a/b". Backslashes are turned into '/'
// beforehand. Paths over 259 bytes are refused before anything is created.
extern "C" int32_t MMmakeDirectories(const char *path) {
  if (!path || !*path) return 0;
  size_t len = strlen(path);
  if (len > 259) return 0;
  char copy[260];
  memcpy(copy, path, len + 1);
  const char *end = copy + len;
  for (char *p = copy; p < end; p = const_cast<char *>(nextChar(p, end)))
    if (*p == '\\') *p = '/';
  for (char *p = copy; p < end; p = const_cast<char *>(nextChar(p, end))) {
    if (*p != '/' || p == copy) continue;
    char keep = p[1];
    // Ends the text just after the separator for this one call; the saved character goes back
    // before the loop steps on.
    p[1] = '\0';
    mkdir(copy, 0777);  // errors ignored: existing folders are fine
    p[1] = keep;
  }
  mkdir(copy, 0777);
  // The result rests on access to the final path, since the mkdir results are not looked at.
  return readWritable(copy) ? 1 : 0;
}

// The limits are 1, 5 and 10 MB: 6 MB is 6144 KB, which gives 2, and exactly 10 MB already gives
// 1.
extern "C" int32_t MMdiskSpaceClass(uint64_t freeBytes) {
  uint64_t kb = freeBytes / 1024u;
  if (kb < 1024u) return 255;
  if (kb < 5120u) return 3;
  if (kb < 10240u) return 2;
  return 1;
}

extern "C" int32_t MMgetDiskSpace(const char *path, uint32_t *freeKilobytes, uint32_t *totalKilobytes) {
  ULARGE_INTEGER avail, total;
  if (!path || !GetDiskFreeSpaceExA(path, &avail, &total, nullptr)) {
    if (freeKilobytes) *freeKilobytes = 0;
    if (totalKilobytes) *totalKilobytes = 0;
    return 0;
  }
  // Kilobyte counts beyond 32 bits (volumes over 4 TB) are capped, not wrapped.
  auto kb = [](ULONGLONG bytes) {
    ULONGLONG k = bytes / 1024u;
    return static_cast<uint32_t>(k > 0xFFFFFFFFull ? 0xFFFFFFFFull : k);
  };
  if (freeKilobytes) *freeKilobytes = kb(avail.QuadPart);
  if (totalKilobytes) *totalKilobytes = kb(total.QuadPart);
  // The class comes from the full byte count, not from the capped kilobytes. 0 is kept for
  // failure, as no class uses it.
  return MMdiskSpaceClass(avail.QuadPart);
}

// ------------------------------------------------------------------ CFilePath

CFilePath::CFilePath() : last(nullptr) { path[0] = '\0'; }

CFilePath::CFilePath(const char *p) : last(nullptr) {
  path[0] = '\0';
  SetPath(p);
}

CFilePath::CFilePath(const char *folder, const char *relativePath) : last(nullptr) {
  path[0] = '\0';
  SetPathInFolder(folder, relativePath);
}

CFilePath::~CFilePath() {}

// A text that does not fit leaves the path empty and gives 0, with no cutting. An empty text is
// accepted with last null. p must not point into this object's own path, which is emptied before p
// is read.
int32_t CFilePath::SetPath(const char *p) {
  path[0] = '\0';
  last = nullptr;
  if (!p) return 0;
  size_t len = strlen(p);
  if (len >= sizeof path) return 0;
  memcpy(path, p, len + 1);
  // Points at the first byte of the last character, which for a multi-byte character is not the
  // last byte.
  last = const_cast<char *>(lastChar(path));
  return 1;
}

int32_t CFilePath::SetPathInFolder(const char *folder, const char *relativePath) {
  // Holds 258 characters and the terminator; a longer combination empties the path instead of
  // cutting it.
  char buf[259];
  if (!MMappendPath(folder, relativePath, sizeof buf, buf)) {
    path[0] = '\0';
    last = nullptr;
    return 0;
  }
  return SetPath(buf);
}

int32_t CFilePath::IsFile() const { return MMisRegularFile(path); }
int32_t CFilePath::Exists() const { return path[0] && access(path, F_OK) == 0 ? 1 : 0; }
int32_t CFilePath::IsWritable() const { return path[0] && access(path, W_OK) == 0 ? 1 : 0; }

namespace {

// Without a caller's buffer, allocates a zeroed one that the caller must free and replaces size to
// match.
char *outBuffer(char *buffer, int32_t &size) {
  if (buffer) return buffer;
  size = 260;
  return static_cast<char *>(calloc(261, 1));
}

void copyCut(char *out, int32_t size, const char *from, size_t n) {
  // A size of 0 or less leaves the buffer untouched, not even terminated.
  if (size <= 0) return;
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memcpy(out, from, n);
  out[n] = '\0';
}

// Bounds of the last component, trailing separators ignored.
void lastComponent(const char *path, const char **begin, const char **end) {
  const char *stop = path + strlen(path);
  // Both bounds start equal, so an empty path or one of separators alone yields an empty
  // component. For "/a/b//" they enclose "b".
  const char *compStart = path, *compEnd = path;
  bool inSep = true;
  for (const char *p = path; p < stop; p = nextChar(p, stop)) {
    if (isSep(*p)) {
      inSep = true;
    } else {
      if (inSep) compStart = p;
      inSep = false;
      compEnd = nextChar(p, stop);
    }
  }
  *begin = compStart;
  *end = compEnd;
}

}  // namespace

char *CFilePath::GetFileName(char *buffer, int32_t size) const {
  char *out = outBuffer(buffer, size);
  if (!out) return nullptr;
  const char *b, *e;
  lastComponent(path, &b, &e);
  copyCut(out, size, b, static_cast<size_t>(e - b));
  return out;
}

// Returns what precedes the last component, without the separators between: "/a//b/" gives "/a",
// "/b" gives "/", and a bare "b" gives an empty text.
char *CFilePath::GetFolder(char *buffer, int32_t size) const {
  char *out = outBuffer(buffer, size);
  if (!out) return nullptr;
  const char *b, *e;
  lastComponent(path, &b, &e);
  // Drop the separators in front of the last component.
  const char *stop = b;
  const char *keepEnd = path;
  bool any = false;
  for (const char *p = path; p < stop; p = nextChar(p, stop)) {
    if (isSep(*p)) {
      any = true;
    } else {
      // Ends up behind the last character that is no separator, so a run of separators before the
      // component is dropped as a whole.
      keepEnd = nextChar(p, stop);
    }
  }
  if (!any) {
    copyCut(out, size, "", 0);
  } else if (keepEnd == path) {
    copyCut(out, size, "/", 1);  // right below the root
  } else {
    copyCut(out, size, path, static_cast<size_t>(keepEnd - path));
  }
  return out;
}

// Returns the extension without its dot, unlike MMfindExtension: "b.txt" gives "txt". Only the
// last component is searched, so dots in folder names do not count, and a name without a dot gives
// an empty text.
char *CFilePath::GetExtension(char *buffer, int32_t size) const {
  char *out = outBuffer(buffer, size);
  if (!out) return nullptr;
  const char *b, *e;
  lastComponent(path, &b, &e);
  const char *dot = nullptr;
  for (const char *p = b; p < e; p = nextChar(p, e))
    if (*p == '.') dot = p;
  if (dot)
    copyCut(out, size, dot + 1, static_cast<size_t>(e - dot - 1));
  else
    copyCut(out, size, "", 0);
  return out;
}

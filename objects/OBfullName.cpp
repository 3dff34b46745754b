// Patient full names. "=" and separators are searched with the escape- and
// multibyte-aware scanner of the DICOM character-set code, so that bytes of
// two-byte characters never count as separators.
#include "objects/OBfullName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dicom/DCODcharset.h"
#include "objects/OBhub.h"
#include "objects/OBstatus.h"

namespace {

// Joins a patient's five name parts into one text and splits such a text back into them, guided by
// a format of "%" tokens and separators. Each part may hold up to three component groups divided
// by "=", while in the full name the groups stand outermost; both functions therefore turn parts
// of groups into groups of parts or back. The order of these names is also the order of the record
// fields read and written through partId.
const char *const kNames[5] = {"FAM", "FIR", "MID", "PRE", "SUF"};

// Part index (0..4) of a token name at p, or -1.
int partOf(const char *p) {
  for (int i = 0; i < 5; ++i)
    if (std::strncmp(p, kNames[i], 3) == 0) return i;
  return -1;
}

// FAM gives field 1 and SUF field 5, so reordering kNames would move the parts to other fields.
int32_t partId(int part) { return OB_FIELD(20, 1 + part); }

// Up to three component groups of a text, split at unescaped "=".
std::vector<std::string> groupsOf(const char *text) {
  std::vector<std::string> groups;
  const char *p = text;
  // "A=" gives "A" and an empty group; in "A=B=C=D" the text after the third "=" is dropped.
  for (int k = 0; k < 3; ++k) {
    const char *end = DCODfindCharMB(p, '=');
    groups.emplace_back(p, end);
    if (!*end) break;
    p = end + 1;
  }
  return groups;
}

// First single-byte character of text that belongs to the set (the end when none).
const char *findAny(const char *text, const std::string &set) {
  const char *best = text + std::strlen(text);
  for (char c : set) {
    const char *at = DCODfindCharMB(text, (unsigned char)c);
    if (at && at < best) best = at;
  }
  return best;
}

struct Token {
  int part;
  std::string separators;
};

}  // namespace

int OBpatientFullNameGet(patientOB *patient, char **text, const char *format) {
  // Cleared first, so a caller may free the result after a failure too.
  if (text) *text = nullptr;
  if (!patient || !format || !text) return -1;
  if (patient->objectType != DB_Patient) {
    std::fputs("OBpatientFullNameGet: bad object type\n", stderr);
    return -1;
  }
  std::string groups[3], separators;
  for (const char *p = format; *p;) {
    int part = *p == '%' ? partOf(p + 1) : -1;
    if (part < 0) {
      ++p;
      continue;
    }
    p += 4;
    std::string sep;
    // Only the one character right after a token is a separator; other literal text in the format
    // is skipped.
    if (*p && *p != '%') sep = *p++;
    char value[DB_PERSON_NAME_PART_SIZE] = "";
    if (OBpatientVaGet(patient, partId(part), value, 0) != OB_OK) return -1;
    std::vector<std::string> g = groupsOf(value);
    // With family "A=B" and first name "C", "%FAM^%FIR" gives "A^C" and "B^"; the third group is
    // "^" alone and is cleared below.
    for (size_t k = 0; k < g.size(); ++k) groups[k] += g[k] + sep;
    for (size_t k = g.size(); k < 3; ++k) groups[k] += sep;
    separators += sep;
  }
  for (int k = 1; k < 3; ++k)
    if (groups[k] == separators) groups[k].clear();
  std::string out = groups[0];
  // An empty second group keeps its "=" when the third is filled: "A==C".
  if (!groups[1].empty() || !groups[2].empty()) out += "=" + groups[1];
  if (!groups[2].empty()) out += "=" + groups[2];
  *text = strdup(out.c_str());
  return *text ? 0 : -1;
}

int OBpatientFullNameSet(patientOB *patient, const char *text, const char *format) {
  if (!patient) {
    std::fputs("OBpatientFullNameSet: patient is NULL\n", stderr);
    return -1;
  }
  if (patient->objectType != DB_Patient) {
    std::fputs("OBpatientFullNameSet: bad object type\n", stderr);
    return -1;
  }
  if (!text) {
    std::fputs("OBpatientFullNameSet: fullname is NULL\n", stderr);
    return -1;
  }
  if (!format) {
    std::fputs("OBpatientFullNameSet: fullname format is NULL\n", stderr);
    return -1;
  }
  // Tokens: a name and the separators up to the next "%".
  std::vector<Token> tokens;
  for (const char *p = std::strchr(format, '%'); p && tokens.size() < 9;) {
    const char *next = std::strchr(p + 1, '%');
    const char *end = next ? next : p + std::strlen(p);
    int part = end - p >= 4 ? partOf(p + 1) : -1;
    if (part >= 0) {
      std::string separators(p + 4, end);
      // Adjacent tokens such as "%FAM%FIR" have nothing to split at, so they get a default set.
      if (separators.empty() && next) separators = "|^,";
      tokens.push_back({part, separators});
    }
    p = next;
  }
  std::string parts[5];
  std::vector<std::string> groups = groupsOf(text);
  for (size_t g = 0; g < groups.size(); ++g) {
    const char *cur = groups[g].c_str();
    for (size_t t = 0; t < tokens.size(); ++t) {
      const Token &token = tokens[t];
      std::string piece;
      if (t + 1 < tokens.size()) {
        const char *stop = findAny(cur, token.separators);
        piece.assign(cur, stop);
        // Taking each separator once keeps empty components: in "A^^B" the second "^" remains and
        // makes the next part empty, while ", " is passed as a whole.
        cur = stop;
        // Each separator of the set is taken at most once.
        std::string used;
        while (*cur && token.separators.find(*cur) != std::string::npos && used.find(*cur) == std::string::npos)
          used += *cur++;
      } else {
        piece = cur;
        while (!piece.empty() && token.separators.find(piece.back()) != std::string::npos) piece.pop_back();
        cur += std::strlen(cur);
      }
      parts[token.part] += piece;
      // Added even for an empty piece, so the groups stay aligned: "A^C=B" gives "A=B" and "C=".
      if (g + 1 < groups.size()) parts[token.part] += "=";
    }
  }
  for (std::string &part : parts)
    if (part == "=" || part == "==") part.clear();
  // Sets all five parts at once; one that the format does not name is set to an empty text.
  int status = OBpatientVaSet(patient, partId(0), parts[0].c_str(), partId(1), parts[1].c_str(), partId(2),
                              parts[2].c_str(), partId(3), parts[3].c_str(), partId(4), parts[4].c_str(), 0);
  return status == OB_OK ? 0 : -1;
}

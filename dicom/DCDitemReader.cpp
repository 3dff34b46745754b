#include "dicom/DCDitemReader.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "base/BAbyteOrder.h"
#include "dicom/DCDrecord.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"

namespace {

// The integer VRs and their value sizes; 0 for the others.
uint32_t integerSize(int32_t vr) {
  switch (vr) {
    case DCOD_VR_US:
    case DCOD_VR_SS:
      return 2;
    case DCOD_VR_UL:
    case DCOD_VR_SL:
      return 4;
    default:
      return 0;
  }
}

// The VRs an item taken here may hold: those the reader reads as text,
// integers, numbers or bytes. Sequences, the retired and placeholder codes
// and names the reader does not know are left to it.
bool plainVr(int32_t vr) {
  switch (vr) {
    case DCOD_VR_SQ:
    case DCOD_VR_XX:
    case DCOD_VR_OWOB:
    case DCOD_VR_USSS:
    case DCOD_VR_RET:
    case DCOD_VR_FLAG:
    case DCOD_VR_QQ:
      return false;
    default:
      return vr >= 0 && vr < DCOD_VR_COUNT;
  }
}

bool textVr(int32_t vr) { return DCODvrIsText(vr) != 0; }

// Elements whose length the reader never judges implausible.
bool exemptFromPlausibility(uint32_t tag) {
  return ((tag >> 16) & 1u) || tag == DCM_SOPInstanceUID || tag == DCM_PatientID ||
         tag == DCM_StudyInstanceUID || tag == DCM_SeriesInstanceUID;
}

std::string_view trimmedRight(std::string_view v) {
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

}  // namespace

bool DCDitemReader::Decode(const unsigned char *bytes, uint32_t length) {
  elements.clear();
  uint32_t at = 0;
  int64_t previous = -1;
  while (at < length) {
    if (length - at < 8) return false;
    const unsigned char *h = bytes + at;
    const uint16_t group = BAload16(h, false);
    const uint32_t tag = (uint32_t(group) << 16) | BAload16(h + 2, false);
    // Items and delimiters, the File Meta group (read by its own rules) and
    // repeated or unordered tags go the reader's way.
    if (group == 0xFFFE || group == 0x0002 || int64_t(tag) <= previous) return false;
    previous = tag;
    const char name[3] = {char(h[4]), char(h[5]), 0};
    const int32_t vr = DCODvrCode(name);
    if (!plainVr(vr)) return false;
    uint32_t size, header;
    if (DCODvrHasLongLength(vr)) {
      if (length - at < 12) return false;
      size = BAload32(h + 8, false);
      header = 12;
    } else {
      size = BAload16(h + 6, false);
      header = 8;
    }
    if (size == DCOD_UNDEFINED_LENGTH || size > length - at - header) return false;
    // A value the reader would cut or pass over as implausible.
    const int32_t most = DCODvrMaxSize(vr);
    if (!exemptFromPlausibility(tag) && most != -1 && int64_t(size) > 2 * int64_t(most) + 8)
      return false;
    elements.push_back(Element{tag, vr, h + header, size});
    at += header + size;
  }
  return true;
}

const DCDitemReader::Element *DCDitemReader::Find(uint32_t tag) const {
  for (const Element &e : elements) {
    if (e.tag == tag) return &e;
    if (e.tag > tag) break;
  }
  return nullptr;
}

// The values the reader makes of a text element: its bytes up to the first
// NUL, cut at each backslash but in LT, ST, UT and UR, each but UT's trimmed
// of trailing spaces. In LO, PN and SH a multibyte character or an escape
// may hold a backslash byte: those are cut by the reader's own rule.
bool DCDitemReader::TextValues(const Element &e, std::vector<std::string_view> &out) {
  out.clear();
  const char *p = reinterpret_cast<const char *>(e.value);
  std::string_view all(p, strnlen(p, e.length));
  const bool whole =
      e.vr == DCOD_VR_LT || e.vr == DCOD_VR_ST || e.vr == DCOD_VR_UT || e.vr == DCOD_VR_UR;
  if (whole) {
    out.push_back(e.vr == DCOD_VR_UT ? all : trimmedRight(all));
    return true;
  }
  const bool multibyte = e.vr == DCOD_VR_LO || e.vr == DCOD_VR_PN || e.vr == DCOD_VR_SH;
  bool plain = true;
  if (multibyte)
    for (unsigned char c : all) plain = plain && c < 0x80 && c != 0x1B;
  if (plain) {
    for (size_t start = 0;;) {
      const size_t stop = all.find('\\', start);
      out.push_back(trimmedRight(all.substr(
          start, stop == std::string_view::npos ? std::string_view::npos : stop - start)));
      if (stop == std::string_view::npos) return true;
      start = stop + 1;
    }
  }
  std::string copy(all);
  owned.clear();
  for (char *cursor = copy.data(); cursor;) {
    char *piece = nullptr;
    if (DCODnextComponentMB(&cursor, &piece) != DCOD_OK) return false;
    owned.emplace_back(trimmedRight(piece));
    free(piece);
  }
  for (const std::string &o : owned) out.push_back(o);
  return true;
}

// The first value's text, as the reader's value gives it; false when the
// element has no value.
bool DCDitemReader::FirstText(const Element &e, std::string &out) {
  if (e.length == 0 || !TextValues(e, values)) return false;
  out.assign(values[0]);
  return true;
}

// The first value as an integer, as the reader's value gives it; false when
// the element has no value.
bool DCDitemReader::FirstLong(const Element &e, int32_t *value) {
  if (const uint32_t size = integerSize(e.vr)) {
    if (e.length < size) return false;
    if (e.vr == DCOD_VR_US)
      *value = BAload16(e.value, false);
    else if (e.vr == DCOD_VR_SS)
      *value = int16_t(BAload16(e.value, false));
    else
      *value = int32_t(BAload32(e.value, false));
    return true;
  }
  if (!FirstText(e, text)) return false;
  DCvalue v{};
  v.type = DCOD_VT_TEXT;
  v.data = text.data();
  *value = DCODgetValueLong(&v);
  return true;
}

// A key table's keys in tag order, each with its place in the table: made
// once per table.
const std::vector<std::pair<uint32_t, uint32_t>> &DCDitemReader::KeysByTag(const DCDkeyDef *table) {
  for (const SortedKeys &s : sortedTables)
    if (s.table == table) return s.keys;
  SortedKeys made{table, {}};
  for (uint32_t i = 0; table[i].tag != DCD_TABLE_END; ++i) made.keys.emplace_back(table[i].tag, i);
  std::sort(made.keys.begin(), made.keys.end());
  sortedTables.push_back(std::move(made));
  return sortedTables.back().keys;
}

// The element each key of the record is read from (text keys lacking
// theirs from the alternate tag's), found in one pass over both in tag
// order; false unless every one is held in a form read here: text keys as
// text, integer keys as integers or text.
bool DCDitemReader::FindKeys(const DCDrecord *record) {
  const DCDkeyDef *table = record->GetKeyTable();
  const auto &byTag = KeysByTag(table);
  keyElements.assign(byTag.size(), nullptr);
  size_t at = 0;
  for (const auto &key : byTag) {
    while (at < elements.size() && elements[at].tag < key.first) ++at;
    if (at < elements.size() && elements[at].tag == key.first)
      keyElements[key.second] = &elements[at];
  }
  for (size_t i = 0; i < keyElements.size(); ++i) {
    const DCDkeyDef &k = table[i];
    const Element *&e = keyElements[i];
    if (!e && k.type != DCD_KEY_INT && DCDalternateKeyTag(k.tag))
      e = Find(DCDalternateKeyTag(k.tag));
    if (e && !textVr(e->vr) && !(k.type == DCD_KEY_INT && integerSize(e->vr))) return false;
  }
  return true;
}

// The keys as DCDrecord::ReadFromDataset reads them from the tree, set
// together: the record's values take one block of their exact size (one at
// a time, a record's block grew five times and kept half its text room
// spare, a tenth of a large DICOMDIR's memory).
int32_t DCDitemReader::ReadKeys(DCDrecord *record) {
  const Element *const *found = keyElements.data();
  pairs.clear();
  keyTexts.clear();
  textStarts.clear();
  for (const DCDkeyDef *k = record->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
    const Element *e = *found++;
    if (k->type == DCD_KEY_INT) {
      int32_t n = 0;
      if (e && FirstLong(*e, &n)) pairs.push_back(DCDpair{k->tag, DCDvalue::Int(n)});
      continue;
    }
    if (!e || e->length == 0) continue;
    if (!TextValues(*e, values)) return DCOD_NOMEM;
    const size_t start = keyTexts.size();
    if (DCDkeyJoinsValues(k->tag)) {
      for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) keyTexts += '\\';
        keyTexts += values[i];
      }
      if (keyTexts.size() - start > kDCDmaxJoinedKey) keyTexts.resize(start + kDCDmaxJoinedKey);
    } else {
      keyTexts += values[0];
    }
    keyTexts += '\0';
    textStarts.push_back(start);
    pairs.push_back(DCDpair{k->tag, DCDvalue::Text(nullptr)});
  }
  // The texts are placed once all are read: the arena moved while it grew.
  size_t t = 0;
  for (DCDpair &p : pairs)
    if (p.value.kind == DCD_VALUE_TEXT) p.value.text = keyTexts.data() + textStarts[t++];
  return record->SetValues(pairs.data(), int32_t(pairs.size()));
}

int32_t DCDitemReader::Read(const unsigned char *bytes, uint32_t length, DCDitemRecord *out) {
  if (length > kMaxItemLength || !Decode(bytes, length)) return DCOD_NOTFOUND;
  // The record type, trimmed of spaces (and NULs) at both ends.
  const Element *typeElement = Find(DCM_DirectoryRecordType);
  if (!typeElement || !textVr(typeElement->vr) || !FirstText(*typeElement, text))
    return DCOD_NOTFOUND;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  const size_t lead = text.find_first_not_of(' ');
  const std::string type = text.substr(lead == std::string::npos ? text.size() : lead);
  // The other types keep their whole item: the reader makes them.
  if (!DCDisKeyedType(type)) return DCOD_NOTFOUND;

  // The offsets: the first value, 0 when there is none.
  uint32_t offsets[2] = {0, 0};
  const uint32_t offsetTags[2] = {DCM_OffsetOfTheNextDirectoryRecord,
                                  DCM_OffsetOfReferencedLowerLevelDirectoryEntity};
  for (int i = 0; i < 2; ++i) {
    const Element *e = Find(offsetTags[i]);
    if (!e) continue;
    if (!textVr(e->vr) && !integerSize(e->vr)) return DCOD_NOTFOUND;
    int32_t n = 0;
    if (FirstLong(*e, &n)) offsets[i] = uint32_t(n);
  }

  DCDrecord *record = DCDnewRecord(type.c_str());
  if (!record) return DCOD_NOMEM;
  if (!FindKeys(record)) {
    record->Release();
    return DCOD_NOTFOUND;
  }
  if (ReadKeys(record) != DCOD_OK) {
    record->Release();
    return DCOD_NOMEM;
  }
  // A file ID whose bytes hold a NUL before its padding names no file.
  if (auto *instance = dynamic_cast<DCDinstanceRecord *>(record)) {
    const Element *id = Find(DCM_ReferencedFileID);
    if (id && id->length > 0) {
      size_t n = id->length;
      while (n > 0 && (id->value[n - 1] == 0 || id->value[n - 1] == ' ')) --n;
      instance->fileIdRefused = memchr(id->value, 0, n) != nullptr;
    }
  }
  out->record = record;
  out->next = offsets[0];
  out->lower = offsets[1];
  return DCOD_OK;
}

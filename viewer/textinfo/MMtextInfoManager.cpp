/*
 * Reads text-information configurations from an XML file into plain records and turns each record
 * into a pair of live configurations, the first from its window part and the second from its image
 * part. The parser's callbacks drive a small state machine that fills one record at a time and
 * appends it to the manager's list when its closing tag arrives. Load then lays the choices saved
 * in the settings store over the records, and only after that builds pairs for names the pair list
 * does not have yet. ApplyPredefined goes the other way: it rebuilds the pairs made from a changed
 * record and saves that record's choices. Records and pairs have separate lifetimes, sharing only
 * reference-counted localizer settings.
 */
#include "viewer/textinfo/MMtextInfoManager.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/BAsettingsManager.h"
#include "base/MMfolders.h"
#include "viewer/textinfo/MMtextInfoConfig.h"

namespace {

const char kFileName[] = "image_infos.xml";
const char kChoicesRoot[] = "Software\\KORVENT\\Qyvu\\TextInfoPreDefCfg";
const char kElementKey[] = "Element";
const char kShowOrientations[] = "ShowOrientations";
const char kShowCalliper[] = "ShowCalliper";
const char kShowLocalizer[] = "ShowLocalizer";
const char kUnnamedBlock[] = "Block#";

// Elements.
const char kConfig[] = "config";
const char kName[] = "name";
const char kWindow[] = "window";
const char kImage[] = "image";
const char kElt[] = "elt";
const char kFont[] = "font";
const char kBlock[] = "block";
const char kLine[] = "line";
const char kToken[] = "token";

// Attributes (names compared in any case).
const char kAttrShowOrientation[] = "showorientation";
const char kAttrShowCalliper[] = "showcalliper";
const char kAttrShowLocalizer[] = "showlocalizer";
const char kAttrId[] = "id";
const char kAttrSelect[] = "select";
const char kAttrType[] = "type";
const char kAttrHotspot[] = "hotspot";
const char kAttrXpos[] = "xpos";
const char kAttrYpos[] = "ypos";
const char kAttrXunit[] = "xunit";
const char kAttrYunit[] = "yunit";
const char kAttrJustification[] = "justification";
const char kAttrLocalizerVisible[] = "showLocalizer";
const char kAttrLocalizerBounds[] = "showLocalizerBounds";
const char kAttrLocalizerFrameNumber[] = "showLocalizerFrameNumber";
const char kAttrLocalizerOrientation[] = "showLocalizerOrientation";
const char kAttrLocalizerPercentView[] = "showLocalizerPercentView";
const char kAttrBlank[] = "blank";
const char kAttrFaceName[] = "facename";
const char kAttrRed[] = "red";
const char kAttrGreen[] = "green";
const char kAttrBlue[] = "blue";

const char kOff[] = "0";
const char kOn[] = "1";
const char kPixelUnit[] = "PIXEL";
// The index is the block type, so the order must follow the Type values of CMMtextInfoBlock. Text
// has no keyword: its slot is null, which keyword() skips.
const char *const kTypeNames[] = {nullptr, "tag", "calliper", "localizer", "ownerdrawn"};
// The index is stored as the block's hotspot, so reordering these names would move blocks: "NW"
// gives 0, "C" gives 6, "S" gives 8.
const char *const kHotspotNames[] = {"NW", "NE", "SW", "SE", "N", "W", "C", "E", "S"};
const char *const kJustificationNames[] = {"L", "C", "R"};

// Positions and font sizes beyond these are refused (a hostile file could
// otherwise ask for overflowing arithmetic or giant glyphs).
constexpr double kMostPosition = 1e6;
constexpr long kMostFontSize = 1000;
constexpr long kMostWeight = 1000;
constexpr long kMostPercentView = 100;
constexpr float kPercentViewScale = 0.01f;

// Walks a null-ended array of alternating names and values, hence the step of 2. The first match
// wins, and the result points into the caller's array instead of being a copy. A null array counts
// as having no attributes.
const char *attribute(const char **attributes, const char *name) {
  for (int i = 0; attributes && attributes[i]; i += 2)
    if (strcasecmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

// Switches are on by default: only the exact text "0" turns one off. A missing attribute, "false"
// or "00" all leave it on.
bool isOff(const char **attributes, const char *name) {
  const char *v = attribute(attributes, name);
  return v && std::strcmp(v, kOff) == 0;
}

// Index of value among names (any case), or -1.
template <size_t N>
int keyword(const char *value, const char *const (&names)[N]) {
  for (size_t i = 0; value && i < N; ++i)
    if (names[i] && strcasecmp(value, names[i]) == 0) return int(i);
  return -1;
}

// A whole decimal integer within [lo, hi]; false leaves out untouched.
bool integer(const char *text, long lo, long hi, long &out) {
  // Missing and empty text are both refused here, so callers can pass the result of attribute()
  // without testing it.
  if (!text || !*text) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char *end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The whole text must be used up: "12" passes, "12px" does not. Overflow is caught through
  // errno, because strtol then returns a clamped value that could still lie within wide bounds
  // such as LONG_MIN to LONG_MAX.
  if (errno || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Like integer(), takes the whole text or nothing and leaves out untouched on refusal, so the
// caller's default survives. strtod also accepts "inf" and "nan", which the finite test turns
// away; "1e3" is accepted as 1000.
bool real(const char *text, float &out) {
  if (!text || !*text) return false;
  char *end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(v) || std::fabs(v) > kMostPosition) return false;
  out = float(v);
  return true;
}

// Changes only what the attributes name: a missing or refused attribute keeps the value the font
// already has. A second font element for the same owner therefore refines the first one instead of
// starting again from the defaults.
void readFont(CMMfontSettings &font, const char **attributes) {
  LOGFONTA f;
  COLORREF color;
  font.GetLogFont(f, color);
  struct Field {
    const char *name;
    long lo, hi;
    long value;
    bool lowByte;  // colour components keep their low byte
  };
  // Every field starts from the font's current value.
  Field fields[] = {
      {"charset", 0, 255, f.lfCharSet, false},
      {"clipprecision", 0, 255, f.lfClipPrecision, false},
      {"escapement", -3600, 3600, f.lfEscapement, false},
      {"height", -kMostFontSize, kMostFontSize, f.lfHeight, false},
      {"italic", 0, 255, f.lfItalic, false},
      {"orientation", -3600, 3600, f.lfOrientation, false},
      {"outprecision", 0, 255, f.lfOutPrecision, false},
      {"pitchandfamily", 0, 255, f.lfPitchAndFamily, false},
      {"quality", 0, 255, f.lfQuality, false},
      {"strikeout", 0, 255, f.lfStrikeOut, false},
      {"underline", 0, 255, f.lfUnderline, false},
      {"weight", 0, kMostWeight, f.lfWeight, false},
      {"width", -kMostFontSize, kMostFontSize, f.lfWidth, false},
      {kAttrRed, 0, 255, GetRValue(color), true},
      {kAttrGreen, 0, 255, GetGValue(color), true},
      {kAttrBlue, 0, 255, GetBValue(color), true},
  };
  // Colour components wrap while the other fields are range-checked. A red of 300 becomes 300 &
  // 0xFF = 44 and -1 becomes 255, whereas a weight of 1200 is refused and the old weight stays.
  for (Field &field : fields) {
    const char *v = attribute(attributes, field.name);
    long parsed;
    if (v && field.lowByte && integer(v, LONG_MIN, LONG_MAX, parsed))
      field.value = parsed & 0xFF;
    else if (v && !field.lowByte)
      integer(v, field.lo, field.hi, field.value);
  }
  // The values are taken back by position, so these assignments must stay in the order of the
  // table above. Adding or moving a field means changing both places.
  int i = 0;
  f.lfCharSet = BYTE(fields[i++].value);
  f.lfClipPrecision = BYTE(fields[i++].value);
  f.lfEscapement = LONG(fields[i++].value);
  f.lfHeight = LONG(fields[i++].value);
  f.lfItalic = BYTE(fields[i++].value);
  f.lfOrientation = LONG(fields[i++].value);
  f.lfOutPrecision = BYTE(fields[i++].value);
  f.lfPitchAndFamily = BYTE(fields[i++].value);
  f.lfQuality = BYTE(fields[i++].value);
  f.lfStrikeOut = BYTE(fields[i++].value);
  f.lfUnderline = BYTE(fields[i++].value);
  f.lfWeight = LONG(fields[i++].value);
  f.lfWidth = LONG(fields[i++].value);
  BYTE r = BYTE(fields[i++].value), g = BYTE(fields[i++].value), b = BYTE(fields[i++].value);
  // At most LF_FACESIZE - 1 = 31 bytes are kept. face[n] is the first byte left out; while it is a
  // continuation byte the cut moves back. With a two-byte character at bytes 30 and 31, n goes
  // from 31 to 30 and the whole character is dropped.
  if (const char *face = attribute(attributes, kAttrFaceName)) {
    // Cut to the field, never inside a UTF-8 character.
    size_t n = std::min(std::strlen(face), size_t(LF_FACESIZE - 1));
    while (n > 0 && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80) --n;
    // Clearing the whole field first supplies the terminating null, since memcpy copies only the n
    // bytes of the name.
    std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
    std::memcpy(f.lfFaceName, face, n);
  }
  font.SetFromLogFont(f, RGB(r, g, b));
}

// An unknown or missing hotspot, position or justification keeps the value the new record was made
// with. Type and units are always assigned: anything unrecognized becomes a text block, and
// anything but "PIXEL" becomes percent.
void readBlock(CMMxmlBlock &block, const char **attributes) {
  int type = keyword(attribute(attributes, kAttrType), kTypeNames);
  block.type = type > 0 ? type : CMMtextInfoBlock::TypeText;
  int hotspot = keyword(attribute(attributes, kAttrHotspot), kHotspotNames);
  if (hotspot >= 0) block.hotspot = hotspot;
  real(attribute(attributes, kAttrXpos), block.xpos);
  real(attribute(attributes, kAttrYpos), block.ypos);
  const char *xunit = attribute(attributes, kAttrXunit), *yunit = attribute(attributes, kAttrYunit);
  block.xunit = xunit && strcasecmp(xunit, kPixelUnit) == 0 ? CMMtextInfoBlock::UnitPixels
                                                            : CMMtextInfoBlock::UnitPercent;
  block.yunit = yunit && strcasecmp(yunit, kPixelUnit) == 0 ? CMMtextInfoBlock::UnitPixels
                                                            : CMMtextInfoBlock::UnitPercent;
  int justification = keyword(attribute(attributes, kAttrJustification), kJustificationNames);
  if (justification >= 0) block.justification = justification;
  if (block.type != CMMtextInfoBlock::TypeLocalizer) return;
  // Localizer attributes count only on a localizer block, wherever they
  // stand among the attributes.
  block.localizer = new (std::nothrow) CMMlocalizerSettings;
  if (!block.localizer) return;
  CMMlocalizerSettings &s = *block.localizer;
  // The 32-bit bounds matter where long is 64 bits wide: they keep the casts below from cutting
  // off high bits. A refused value leaves the default setting in place.
  long v;
  if (integer(attribute(attributes, kAttrLocalizerVisible), INT32_MIN, INT32_MAX, v))
    s.m_visible = int32_t(v);
  if (integer(attribute(attributes, kAttrLocalizerBounds), INT32_MIN, INT32_MAX, v))
    s.m_showBounds = int32_t(v);
  if (integer(attribute(attributes, kAttrLocalizerFrameNumber), INT32_MIN, INT32_MAX, v))
    s.m_showFrameNumber = int32_t(v);
  if (integer(attribute(attributes, kAttrLocalizerOrientation), INT32_MIN, INT32_MAX, v))
    s.m_showOrientation = int32_t(v);
  // The file gives whole percents and the setting is a fraction: "25" is stored as 0.25, while
  // "150" is refused and the default stays.
  if (integer(attribute(attributes, kAttrLocalizerPercentView), 0, kMostPercentView, v))
    s.m_percentView = float(v) * kPercentViewScale;
}

// The pointer is null when the root could not be opened, so callers must test it before use.
CSettingsKeyPtr userRoot() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  return user;
}

// A configuration's choices are kept under its name; a name that would
// leave its own key (empty, or holding the path separator) keeps none.
bool choicesPath(const CMMxmlConfig &config, std::string &path) {
  if (config.name.empty() || config.name.find('\\') != std::string::npos) return false;
  path = std::string(kChoicesRoot) + "\\" + config.name;
  return true;
}

// Rebuilds config from one part of a record. It empties the block list first, so it can be run
// again on the same configuration. On false, config is left with the blocks added so far.
bool fillConfig(const CMMxmlConfig &xml, const CMMxmlPart &part, CMMtextInfoConfig &config) {
  config.RemoveAllBlocks();
  config.m_showOrientations = uint8_t(xml.showOrientation != 0);
  LOGFONTA f;
  COLORREF color;
  part.font->GetLogFont(f, color);
  config.m_font.SetFromLogFont(f, color);
  int made = 0;
  for (const CMMxmlBlock *x : part.blocks) {
    // Blocks switched off are left out altogether instead of being added hidden, so showing them
    // again takes a rebuild from the record.
    if ((x->type == CMMtextInfoBlock::TypeCalliper && !xml.showCalliper) ||
        (x->type == CMMtextInfoBlock::TypeLocalizer && !xml.showLocalizer))
      continue;
    auto *b = new (std::nothrow) CMMtextInfoBlock;
    if (!b) return false;
    // The number counts the blocks kept so far, named ones included. With a block "A", a calliper
    // that is switched off and then an unnamed block, the last is called "Block#1".
    b->SetName(x->name.empty() ? kUnnamedBlock + std::to_string(made) : x->name);
    ++made;
    if (x->font) {
      x->font->GetLogFont(f, color);
      b->SetFont(f, color);
    }
    b->SetType(x->type);
    b->SetHotspot(x->hotspot);
    b->SetPos(x->xpos, x->ypos);
    b->SetUnits(x->xunit, x->yunit);
    b->SetJustification(x->justification);
    // The new block takes a reference of its own, so the settings are shared with the record and
    // outlive it if need be. For other block types this passes null.
    b->SetLocalizer(x->localizer);
    // Tokens are joined with nothing between them. A blank line is still added, as empty text, so
    // the lines after it keep their places.
    for (const CMMxmlLine &line : x->lines) {
      std::string text;
      if (!line.blank) {
        for (const CMMxmlToken &token : line.tokens) {
          // A token depends on the first element with its id and is dropped when that element is
          // not selected. A token without an id, or whose id matches no element, has nothing to
          // switch it off and is shown.
          const CMMxmlElement *e = nullptr;
          for (const CMMxmlElement &el : xml.elements)
            if (!token.id.empty() && el.id == token.id) {
              e = &el;
              break;
            }
          if (!e || e->select) text += token.text;
        }
      }
      // The block belongs to this function until AddBlock takes it, so a failure here has to
      // delete it.
      if (!b->AddLine(-1, text.c_str())) {
        delete b;
        return false;
      }
    }
    if (!config.AddBlock(-1, b)) return false;
  }
  return true;
}

template <class T>
void deleteAll(std::vector<T *> &items) {
  // Null entries are harmless to delete. The lists can hold one when an allocation failed just
  // after a slot was reserved.
  for (T *item : items) delete item;
  items.clear();
}

CMMtextInfoManager *g_manager = nullptr;

}  // namespace

// ---- records -----------------------------------------------------------------------

CMMxmlBlock::~CMMxmlBlock() {
  // Released instead of deleted, because blocks built from this record may still hold references
  // on the same settings.
  if (localizer) localizer->Release();
  if (font) font->Release();
}

// A part has a font from the start, which is why readFont and fillConfig can use it without a null
// test.
CMMxmlPart::CMMxmlPart() : font(new CMMfontSettings) {}

CMMxmlPart::~CMMxmlPart() {
  font->Release();
  deleteAll(blocks);
}

CMMxmlConfig::~CMMxmlConfig() {
  delete window;
  delete image;
}

// Looks at the image part alone: a calliper block in the window part does not count here, although
// fillConfig treats both parts alike.
bool CMMxmlConfig::HasCalliperBlock() const {
  if (image)
    for (const CMMxmlBlock *b : image->blocks)
      if (b->type == CMMtextInfoBlock::TypeCalliper) return true;
  return false;
}

bool CMMxmlConfig::HasLocalizerBlock() const {
  if (image)
    for (const CMMxmlBlock *b : image->blocks)
      if (b->type == CMMtextInfoBlock::TypeLocalizer) return true;
  return false;
}

// Returns the first element with this id, for changing in place. The pointer goes into the vector
// and becomes invalid when elements are added or removed. An empty id finds an element that has
// none.
CMMxmlElement *CMMxmlConfig::FindElement(const std::string &id) {
  for (CMMxmlElement &e : elements)
    if (e.id == id) return &e;
  return nullptr;
}

// Gives the pair two fresh configurations, replacing those it had; anyone holding a reference on
// an old one keeps it unchanged. A record without a window or image part still gets a
// configuration for it, with no blocks. On false the pair may be partly filled.
bool CMMxmlConfig::FillPair(CMMtextInfoConfigPair &pair) const {
  pair.SetName(name);
  pair.m_predefined = 1;
  for (int n = 1; n <= 2; ++n) {
    auto *config = new (std::nothrow) CMMtextInfoConfig;
    if (!config) return false;
    // The pair takes its own reference, so the creator's can be released at once. config stays
    // valid for filling because the pair now keeps it alive.
    pair.SetConfig(n, config);
    config->Release();
    const CMMxmlPart *part = n == 1 ? window : image;
    if (part && !fillConfig(*this, *part, *config)) return false;
  }
  return true;
}

// The caller receives the pair's initial reference and must release it or hand it on. A pair that
// could not be filled is dropped and null returned, unlike in Load.
CMMtextInfoConfigPair *CMMxmlConfig::BuildPair() const {
  auto *pair = new (std::nothrow) CMMtextInfoConfigPair;
  if (pair && !FillPair(*pair)) {
    pair->Release();
    return nullptr;
  }
  return pair;
}

// ---- manager -------------------------------------------------------------------------

CMMtextInfoManager::~CMMtextInfoManager() {
  resetParse();
  DeleteConfigs();
}

// Pointers handed out by GetConfig and FindConfig are dead after this. Pairs already built are not
// affected.
void CMMtextInfoManager::DeleteConfigs() { deleteAll(m_configs); }

CMMxmlConfig *CMMtextInfoManager::GetConfig(int i) const {
  return i >= 0 && i < GetConfigCount() ? m_configs[size_t(i)] : nullptr;
}

// The comparison is case-sensitive, and the first of several configurations with the same name is
// returned.
CMMxmlConfig *CMMtextInfoManager::FindConfig(const std::string &name) const {
  for (CMMxmlConfig *c : m_configs)
    if (c->name == name) return c;
  return nullptr;
}

// Only m_config is owned; the part, block, line, token and element pointers lead into it and so
// must be cleared along with it. Finished configurations have already moved to m_configs and are
// not touched.
void CMMtextInfoManager::resetParse() {
  delete m_config;
  m_config = nullptr;
  m_part = nullptr;
  m_block = nullptr;
  m_line = nullptr;
  m_token = nullptr;
  m_element = nullptr;
  m_state = StateDocument;
  m_text.clear();
}

BOOL CMMtextInfoManager::ParseFile(const char *path) {
  // Resetting before and after means a parse starts from the document state and a half-read
  // configuration is discarded when it ends. Configurations completed before an error remain in
  // the list.
  resetParse();
  const char *reason = nullptr;
  unsigned long line = 0;
  BOOL ok = ReadXmlFile(path, &reason, &line);
  resetParse();
  return ok;
}

BOOL CMMtextInfoManager::Load() {
  // Old records go first, so even a failed Load leaves none of them behind.
  DeleteConfigs();
  if (!m_pairs) return FALSE;
  char *path = MMfindConfigFile(kFileName);
  // Having no file is not an error: the list of records is just empty.
  if (!path) return TRUE;
  BOOL parsed = ParseFile(path);
  std::free(path);
  if (!parsed) return FALSE;
  // Must come before the pairs are built, since FillPair bakes the choices into the blocks: a
  // token or calliper switched off by the user is then left out from the start.
  LoadPredefined();
  for (const CMMxmlConfig *c : m_configs) {
    // A pair already in the list under this name wins over the file. As each new pair joins the
    // list at once, the first of two configurations with the same name in the file also wins over
    // the second.
    bool taken = false;
    for (int i = 0; i < m_pairs->GetCount() && !taken; ++i)
      taken = m_pairs->GetAt(i)->GetName() == c->name;
    if (taken) continue;
    auto *pair = new (std::nothrow) CMMtextInfoConfigPair;
    if (!pair) return FALSE;
    bool built = c->FillPair(*pair);
    // A pair that failed to build still joins the list; the rest are not built.
    if (!m_pairs->Add(pair)) pair->Release();
    if (!built) return FALSE;
  }
  return TRUE;
}

// Lays saved choices over those read from the file. Each value is applied only if it can be read,
// so a choice that was not saved keeps the file's setting.
void CMMtextInfoManager::LoadPredefined() {
  CSettingsKeyPtr user = userRoot();
  if (!user) return;
  for (CMMxmlConfig *c : m_configs) {
    std::string path;
    int subKeys = 0, values = 0;
    if (!choicesPath(*c, path) || !user->HasContent(path.c_str(), subKeys, values)) continue;
    DWORD v;
    if (user->GetDWORD(path.c_str(), kShowOrientations, v)) c->showOrientation = v != 0;
    if (user->GetDWORD(path.c_str(), kShowCalliper, v)) c->showCalliper = v != 0;
    if (user->GetDWORD(path.c_str(), kShowLocalizer, v)) c->showLocalizer = v != 0;
    std::string elements = path + "\\" + kElementKey;
    // Element choices are stored under their ids as value names, so an element without an id
    // cannot be remembered and keeps the file's choice.
    for (CMMxmlElement &e : c->elements)
      if (!e.id.empty() && user->GetDWORD(elements.c_str(), e.id.c_str(), v)) e.select = v != 0;
  }
}

BOOL CMMtextInfoManager::SavePredefined(const CMMxmlConfig &config) const {
  CSettingsKeyPtr user = userRoot();
  std::string path;
  if (!user || !choicesPath(config, path)) return FALSE;
  const char *p = path.c_str();
  if (!user->SetDWORD(p, kShowOrientations, config.showOrientation ? 1 : 0) ||
      !user->SetDWORD(p, kShowCalliper, config.showCalliper ? 1 : 0) ||
      !user->SetDWORD(p, kShowLocalizer, config.showLocalizer ? 1 : 0))
    return FALSE;
  std::string elements = path + "\\" + kElementKey;
  // The old element choices are cleared first so that ids the configuration no longer has do not
  // linger. The result is ignored, as a first save has nothing to delete.
  user->Delete(elements.c_str(), nullptr);
  bool ok = true;
  // SetDWORD stands before "&& ok" on purpose: after one failure the remaining choices are still
  // written, and the failure is still reported.
  for (const CMMxmlElement &e : config.elements)
    if (!e.id.empty()) ok = user->SetDWORD(elements.c_str(), e.id.c_str(), e.select ? 1 : 0) && ok;
  return ok ? TRUE : FALSE;
}

// Brings existing pairs into line with a changed record by refilling them in place, so the pair
// objects in the list stay the same while their configurations are replaced.
BOOL CMMtextInfoManager::ApplyPredefined(const CMMxmlConfig &config) {
  bool ok = true;
  // Only pairs made from the file: a user's pair of the same name stays.
  for (int i = 0; m_pairs && i < m_pairs->GetCount(); ++i) {
    CMMtextInfoConfigPair *pair = m_pairs->GetAt(i);
    if (pair->m_predefined && pair->GetName() == config.name) ok = config.FillPair(*pair) && ok;
  }
  // SavePredefined comes first in the condition, so the choices are saved even when a pair could
  // not be rebuilt.
  return SavePredefined(config) && ok ? TRUE : FALSE;
}

// ---- parsing -------------------------------------------------------------------------

// Handlers run inside the parser's C frames: no exception may leave them.
void CMMtextInfoManager::OnStartElement(const char *name, const char **attributes) {
  try {
    startElement(name, attributes);
  } catch (const std::bad_alloc &) {
    StopXmlParser();
  }
}

void CMMtextInfoManager::OnEndElement(const char *name) {
  try {
    endElement(name);
  } catch (const std::bad_alloc &) {
    StopXmlParser();
  }
}

void CMMtextInfoManager::OnCharacterData(const char *text, int length) {
  try {
    // The parser may deliver one text in several pieces and without a terminating null, so each
    // piece is appended by its length.
    if (length > 0) m_text.append(text, size_t(length));
  } catch (const std::bad_alloc &) {
    StopXmlParser();
  }
}

void CMMtextInfoManager::startElement(const char *name, const char **attributes) {
  // Text gathered before a child element is dropped. For a token holding "ab", an unknown child
  // and then "cd", the child's start clears "ab" and the token ends up with "cd".
  m_text.clear();
  // An element that is not expected in the current state changes nothing, not even the state. Its
  // children are then judged as if they stood directly in the enclosing element, so a config is
  // found inside any wrapper element.
  switch (m_state) {
    case StateDocument:
      if (std::strcmp(name, kConfig) == 0) {
        m_config = new CMMxmlConfig;
        m_config->showOrientation = !isOff(attributes, kAttrShowOrientation);
        m_config->showCalliper = !isOff(attributes, kAttrShowCalliper);
        m_config->showLocalizer = !isOff(attributes, kAttrShowLocalizer);
        m_state = StateConfig;
      }
      break;
    case StateConfig:
      if (std::strcmp(name, kWindow) == 0 || std::strcmp(name, kImage) == 0) {
        // Only "window" and "image" reach this line, so the first letter is enough to tell them
        // apart.
        CMMxmlPart *&slot = name[0] == kWindow[0] ? m_config->window : m_config->image;
        delete slot;  // a repeated part replaces the first
        slot = new CMMxmlPart;
        m_part = slot;
        m_state = StatePart;
      } else if (std::strcmp(name, kElt) == 0) {
        m_config->elements.emplace_back();
        // A pointer into a vector, which holds only until the vector grows. That is enough here:
        // no second element can start before this one ends and the pointer is cleared. The line
        // and token pointers rely on the same rule.
        m_element = &m_config->elements.back();
        if (const char *id = attribute(attributes, kAttrId)) m_element->id = id;
        m_element->select = !isOff(attributes, kAttrSelect);
        m_state = StateElement;
      }
      break;
    case StatePart:
      if (std::strcmp(name, kFont) == 0) {
        readFont(*m_part->font, attributes);
      } else if (std::strcmp(name, kBlock) == 0) {
        // The slot is made before the block, so a failing push_back cannot leak one. If the
        // block's allocation fails instead, the null slot is discarded with the unfinished
        // configuration.
        m_part->blocks.push_back(nullptr);
        m_block = m_part->blocks.back() = new CMMxmlBlock;
        readBlock(*m_block, attributes);
        m_state = StateBlock;
      }
      break;
    case StateBlock:
      if (std::strcmp(name, kFont) == 0) {
        // A block gets a font of its own only if the file gives it one; otherwise the pointer
        // stays null and fillConfig sets none on the built block.
        if (!m_block->font) m_block->font = new CMMfontSettings;
        readFont(*m_block->font, attributes);
      } else if (std::strcmp(name, kLine) == 0) {
        m_block->lines.emplace_back();
        m_line = &m_block->lines.back();
        const char *blank = attribute(attributes, kAttrBlank);
        // Any value but "1" empties the line, as files written for the
        // program expect.
        m_line->blank = blank && std::strcmp(blank, kOn) != 0;
        m_state = StateLine;
      }
      break;
    case StateLine:
      if (std::strcmp(name, kToken) == 0) {
        m_line->tokens.emplace_back();
        m_token = &m_line->tokens.back();
        if (const char *id = attribute(attributes, kAttrId)) m_token->id = id;
        m_state = StateToken;
      }
      break;
    default:
      break;
  }
}

void CMMtextInfoManager::endElement(const char *name) {
  // Texts stay UTF-8, the program's own encoding.
  std::string text;
  // Takes the collected text and leaves m_text empty in one step, so nothing carries over into the
  // text that follows this end tag.
  text.swap(m_text);
  switch (m_state) {
    case StateConfig:
      if (std::strcmp(name, kName) == 0) {
        m_config->name = text;
      } else if (std::strcmp(name, kConfig) == 0) {
        // Ownership moves in an order that survives a failed allocation: if push_back throws,
        // m_config still owns the record and resetParse frees it. Once the slot exists nothing can
        // throw, and clearing m_config leaves the list as sole owner.
        m_configs.push_back(nullptr);
        m_configs.back() = m_config;
        m_config = nullptr;
        m_state = StateDocument;
      }
      break;
    case StatePart:
      if (std::strcmp(name, kWindow) == 0 || std::strcmp(name, kImage) == 0) {
        m_part = nullptr;
        m_state = StateConfig;
      }
      break;
    case StateBlock:
      if (std::strcmp(name, kName) == 0) {
        m_block->name = text;
      } else if (std::strcmp(name, kBlock) == 0) {
        m_block = nullptr;
        m_state = StatePart;
      }
      break;
    case StateLine:
      if (std::strcmp(name, kLine) == 0) {
        m_line = nullptr;
        m_state = StateBlock;
      }
      break;
    case StateToken:
      if (std::strcmp(name, kToken) == 0) {
        // The text is kept exactly as read, spaces included, which matters because fillConfig
        // joins tokens without a separator.
        m_token->text = text;
        m_token = nullptr;
        m_state = StateLine;
      }
      break;
    case StateElement:
      if (std::strcmp(name, kElt) == 0) {
        m_element->text = text;
        m_element = nullptr;
        m_state = StateConfig;
      }
      break;
    default:
      break;
  }
}

CMMtextInfoManager *MMgetTextInfoManager(void) {
  // Made on first use. After MMfreeTextInfoManager a further call makes a new manager, which has
  // no records until a file is read.
  if (!g_manager) g_manager = new CMMtextInfoManager;
  return g_manager;
}

void MMfreeTextInfoManager(void) {
  delete g_manager;
  g_manager = nullptr;
}

/*
 * Keeps overlay text as configurations of blocks, each with lines, a position and an optional font
 * and localizer, and moves them to and from the user's settings. A configuration's Load and Save
 * walk its blocks, each under its own subpath, and a block hands its font values to
 * CMMfontSettings at the same path. Configurations own their blocks and blocks their lines, while
 * fonts, localizers, configurations and pairs are reference-counted. Pairs sit in a screen list
 * and a printer list, made on first use. The default tables stand apart and must be made before
 * their getters return blocks.
 */
#include "viewer/textinfo/MMtextInfoConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/BAsettingsManager.h"
#include "base/MMutil.h"
#include "ui/MultiMon.h"
#include "viewer/render/MMirc.h"

namespace {

// Configuration values.
const char kNbBlocks[] = "NbBlocks";
const char kEnabled[] = "Enabled";
const char kShowOrientations[] = "ShowOrientations";
const char kMarginPercentage[] = "MarginPercentage";
// Block values.
const char kName[] = "Name";
const char kType[] = "Type";
const char kIsTag[] = "IsTag";
const char kHotspot[] = "Hotspot";
const char kPosX[] = "PosX";
const char kPosY[] = "PosY";
const char kUnitX[] = "UnitX";
const char kUnitY[] = "UnitY";
const char kJustification[] = "Justification";
const char kLocalizerVisible[] = "LocalizerVisible";
const char kShowLocalizerBounds[] = "ShowLocalizerBounds";
const char kShowLocalizerFrameNumber[] = "ShowLocalizerFrameNumber";
const char kShowLocalizerOrientation[] = "ShowLocalizerOrientation";
const char kLocalizerPercentView[] = "LocalizerPercentView";
const char kShowLocalizer[] = "ShowLocalizer";
const char kNbLines[] = "NbLines";
// Font values, in the order they are read and written.
const char kCharSet[] = "lfCharSet";
const char kClipPrecision[] = "lfClipPrecision";
const char kEscapement[] = "lfEscapement";
const char kFaceName[] = "lfFaceName";
const char kHeight[] = "lfHeight";
const char kItalic[] = "lfItalic";
const char kOrientation[] = "lfOrientation";
const char kOutPrecision[] = "lfOutPrecision";
const char kPitchAndFamily[] = "lfPitchAndFamily";
const char kQuality[] = "lfQuality";
const char kStrikeOut[] = "lfStrikeOut";
const char kUnderline[] = "lfUnderline";
const char kWeight[] = "lfWeight";
const char kWidth[] = "lfWidth";
const char kFontColor[] = "fontColor";
const char *const kFontValues[] = {kCharSet,        kClipPrecision, kEscapement,  kFaceName,
                                   kHeight,         kItalic,        kOrientation, kOutPrecision,
                                   kPitchAndFamily, kQuality,       kStrikeOut,   kUnderline,
                                   kWeight,         kWidth,         kFontColor};
// Saved in the place of the character set (the setting decides on load).
constexpr DWORD kSavedCharSet = 1;

// Default font.
const char kDefaultFace[] = "Tahoma";
constexpr LONG kHeightNormal = -12, kHeightHighDef = -16;
constexpr LONG kWeightNormal = 400, kWeightHighDef = 700;
constexpr BYTE kOutPrecisionDefault = 1;
constexpr BYTE kClipPrecisionDefault = 2;
constexpr BYTE kQualityDefault = 1;
constexpr BYTE kPitchAndFamilyDefault = 0x22;
constexpr COLORREF kWhite = 0x00FFFFFF;

constexpr float kPercentScale = 0.001f;  // stored thousandths of a percent
constexpr float kPercentMax = 100.0f;
constexpr float kLocalizerScale = 0.01f;

CSettingsKeyPtr userRoot() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  return user;
}

// Blocks count from 0: path "Text" and n 2 give "Text\Block2". Load and Save both build the name
// here, so a change would orphan blocks already saved.
std::string blockPath(const std::string &path, int n) {
  return path + "\\Block" + std::to_string(n);
}

std::string lineName(int n) { return "Line" + std::to_string(n); }

// The face name cut to what LF_FACESIZE holds, never inside a UTF-8 character.
void copyFaceName(char (&out)[LF_FACESIZE], const std::string &name) {
  // LF_FACESIZE is 32, so at most 31 bytes and the end zero fit. If a two-byte character fills
  // bytes 30 and 31, n starts at 31, byte 31 is a continuation byte, and n drops to 30: the
  // character is left out whole.
  size_t n = std::min(name.size(), size_t(LF_FACESIZE - 1));
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), n);
}

BYTE configuredCharSet() { return MMgetFontCharacterSet(0); }

template <class T>
void releaseAll(std::vector<T *> &items) {
  for (T *item : items) delete item;
  items.clear();
}

}  // namespace

// ---- fonts -----------------------------------------------------------------------

CMMfontSettings::CMMfontSettings() { Reset(); }

// Sets the default font, larger and bolder on high-definition screens. To GDI a negative height
// means the height of the characters rather than of the cell.
void CMMfontSettings::Reset() {
  const bool highDef = MultiMonIsHighDef() != FALSE;
  std::memset(&m_font, 0, sizeof m_font);
  m_font.lfHeight = highDef ? kHeightHighDef : kHeightNormal;
  m_font.lfWeight = highDef ? kWeightHighDef : kWeightNormal;
  m_font.lfCharSet = configuredCharSet();
  m_font.lfOutPrecision = kOutPrecisionDefault;
  m_font.lfClipPrecision = kClipPrecisionDefault;
  m_font.lfQuality = kQualityDefault;
  m_font.lfPitchAndFamily = kPitchAndFamilyDefault;
  copyFaceName(m_font.lfFaceName, kDefaultFace);
  m_color = kWhite;
}

void CMMfontSettings::GetLogFont(LOGFONTA &font, COLORREF &color) const {
  font = m_font;
  color = m_color;
}

void CMMfontSettings::SetFromLogFont(const LOGFONTA &font, COLORREF color) {
  m_font = font;
  m_font.lfFaceName[LF_FACESIZE - 1] = 0;
  // A configured character set wins over the one in the font; 0 leaves the font's own.
  if (const BYTE set = configuredCharSet()) m_font.lfCharSet = set;
  m_color = color;
}

// Reads the values one by one into the live members and stops at the first one missing, so a false
// return can leave a mix of old and stored values. Callers cope with that: a block throws the
// half-read font away, a configuration resets it. The weight alone may be absent.
bool CMMfontSettings::Load(const std::string &path) {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const char *p = path.c_str();
  DWORD v = 0;
  auto dword = [&](const char *name) { return user->GetDWORD(p, name, v); };
  if (!dword(kCharSet)) return false;
  if (configuredCharSet() == 0) m_font.lfCharSet = BYTE(v);
  if (!dword(kClipPrecision)) return false;
  m_font.lfClipPrecision = BYTE(v);
  if (!dword(kEscapement)) return false;
  m_font.lfEscapement = LONG(v);
  std::string face;
  if (!user->GetString(p, kFaceName, face)) return false;
  copyFaceName(m_font.lfFaceName, face);
  if (!dword(kHeight)) return false;
  m_font.lfHeight = LONG(v);
  if (!dword(kItalic)) return false;
  m_font.lfItalic = BYTE(v);
  if (!dword(kOrientation)) return false;
  m_font.lfOrientation = LONG(v);
  if (!dword(kOutPrecision)) return false;
  m_font.lfOutPrecision = BYTE(v);
  if (!dword(kPitchAndFamily)) return false;
  m_font.lfPitchAndFamily = BYTE(v);
  if (!dword(kQuality)) return false;
  m_font.lfQuality = BYTE(v);
  if (!dword(kStrikeOut)) return false;
  m_font.lfStrikeOut = BYTE(v);
  if (!dword(kUnderline)) return false;
  m_font.lfUnderline = BYTE(v);
  if (dword(kWeight)) m_font.lfWeight = LONG(v);
  if (!dword(kWidth)) return false;
  m_font.lfWidth = LONG(v);
  if (!dword(kFontColor)) return false;
  m_color = v;
  return true;
}

// The chain stops at the first failed write; values written before it remain.
bool CMMfontSettings::Save(const std::string &path) const {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const char *p = path.c_str();
  auto put = [&](const char *name, DWORD v) { return user->SetDWORD(p, name, v); };
  return put(kCharSet, kSavedCharSet) && put(kClipPrecision, m_font.lfClipPrecision) &&
         put(kEscapement, DWORD(m_font.lfEscapement)) &&
         user->SetString(p, kFaceName, m_font.lfFaceName) && put(kHeight, DWORD(m_font.lfHeight)) &&
         put(kItalic, m_font.lfItalic) && put(kOrientation, DWORD(m_font.lfOrientation)) &&
         put(kOutPrecision, m_font.lfOutPrecision) &&
         put(kPitchAndFamily, m_font.lfPitchAndFamily) && put(kQuality, m_font.lfQuality) &&
         put(kStrikeOut, m_font.lfStrikeOut) && put(kUnderline, m_font.lfUnderline) &&
         put(kWeight, DWORD(m_font.lfWeight)) && put(kWidth, DWORD(m_font.lfWidth)) &&
         put(kFontColor, m_color);
}

bool CMMfontSettings::Forget(const std::string &path) const {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  for (const char *name : kFontValues) user->Delete(path.c_str(), name);
  return true;
}

// ---- blocks ----------------------------------------------------------------------

CMMtextInfoBlock::~CMMtextInfoBlock() {
  // The localizer and the font may be shared with copies, so they are released; the lines are this
  // block's own and are deleted.
  SetLocalizer(nullptr);
  ClearFont();
  releaseAll(m_lines);
}

// The copy shares localizer and font by reference but gets lines of its own. SetFont on one block
// replaces its pointer and leaves the other's font as it was.
CMMtextInfoBlock::CMMtextInfoBlock(const CMMtextInfoBlock &other)
    : m_type(other.m_type),
      m_name(other.m_name),
      m_hotspot(other.m_hotspot),
      m_posX(other.m_posX),
      m_posY(other.m_posY),
      m_unitX(other.m_unitX),
      m_unitY(other.m_unitY),
      m_justification(other.m_justification) {
  SetLocalizer(other.m_localizer);
  if (other.m_font) {
    m_font = other.m_font;
    m_font->AddRef();
  }
  for (const CMMtextLine *line : other.m_lines) AddLine(-1, line->GetText().c_str());
}

// Lines is an array ended by a null pointer, or null for a block without lines. The units are no
// arguments, so they keep their initial values. The caller owns the result, which is null when
// memory runs out.
CMMtextInfoBlock *CMMtextInfoBlock::CreateDefault(const char *name, int32_t hotspot, float posX,
                                                  float posY, int32_t justification,
                                                  const char *const *lines, bool tag) {
  auto *b = new (std::nothrow) CMMtextInfoBlock;
  if (!b) return nullptr;
  b->m_name = name ? name : "";
  b->m_type = tag ? TypeTag : TypeText;
  b->m_hotspot = hotspot;
  b->m_posX = posX;
  b->m_posY = posY;
  b->m_justification = justification;
  for (; lines && *lines; ++lines) b->AddLine(-1, *lines);
  return b;
}

void CMMtextInfoBlock::SetLocalizer(CMMlocalizerSettings *settings) {
  // The new reference is taken before the old one goes, so passing the present localizer again
  // does not destroy it.
  if (settings) settings->AddRef();
  if (m_localizer) m_localizer->Release();
  m_localizer = settings;
}

bool CMMtextInfoBlock::SetFont(const LOGFONTA &font, COLORREF color) {
  auto *f = new (std::nothrow) CMMfontSettings;
  if (!f) return false;
  f->SetFromLogFont(font, color);
  ClearFont();
  m_font = f;
  return true;
}

void CMMtextInfoBlock::ClearFont() {
  if (m_font) m_font->Release();
  m_font = nullptr;
}

const CMMtextLine *CMMtextInfoBlock::GetLine(int i) const {
  return i >= 0 && i < GetLineCount() ? m_lines[size_t(i)] : nullptr;
}

// Index -1 appends; anything lower is refused before a line is made. Running out of memory, in the
// allocation or in SetText, comes out as false rather than as an exception.
bool CMMtextInfoBlock::AddLine(int index, const char *text) {
  if (index < -1) return false;
  auto *line = new (std::nothrow) CMMtextLine;
  if (!line) return false;
  bool ok;
  try {
    ok = line->SetText(text);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  if (!ok) delete line;
  return ok && MMinsertRef(m_lines, index, line, [](CMMtextLine *l) { delete l; });
}

// Fills the block from one path. Name, hotspot, positions, justification and the line count with
// its lines must be there; type, units, localizer and font may be missing. A false return can
// leave the block half filled, and the configuration's Load then deletes it.
bool CMMtextInfoBlock::Load(const std::string &path) {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const char *p = path.c_str();
  DWORD v = 0;
  auto dword = [&](const char *name) { return user->GetDWORD(p, name, v); };
  // Values out of range keep what the block had.
  auto ranged = [&](const char *name, int32_t count, int32_t &field) {
    if (!dword(name)) return false;
    // The comparison is unsigned, so a stored negative number is out of range too. With a count of
    // 4, a stored 3 is taken and 4 keeps the old value, yet both return true: false means that the
    // value is absent.
    if (v < DWORD(count)) field = int32_t(v);
    return true;
  };
  if (!user->GetString(p, kName, m_name)) return false;
  ranged(kType, kTypeCount, m_type);
  if (dword(kIsTag) && v != 0) m_type = TypeTag;
  if (!ranged(kHotspot, kHotspotCount, m_hotspot)) return false;
  // The unit decides how the stored position reads.
  auto position = [&](const char *posName, const char *unitName, float &pos, int32_t &unit) {
    if (!dword(posName)) return false;
    const DWORD stored = v;
    ranged(unitName, kUnitCount, unit);
    // In percent, a stored 50000 gives 50 and 120000 is cut from 120 to 100. In other units the
    // bits are read as signed, so 0xFFFFFFF6 gives -10.
    pos = unit == UnitPercent ? std::min(float(stored) * kPercentScale, kPercentMax)
                              : float(int32_t(stored));
    return true;
  };
  if (!position(kPosX, kUnitX, m_posX, m_unitX)) return false;
  if (!position(kPosY, kUnitY, m_posY, m_unitY)) return false;
  if (!ranged(kJustification, kJustificationCount, m_justification)) return false;
  // The presence of LocalizerVisible, not its value, decides whether the block has a localizer;
  // the four values after it are then required.
  if (dword(kLocalizerVisible)) {
    auto *loc = new (std::nothrow) CMMlocalizerSettings;
    if (!loc) return false;
    SetLocalizer(loc);
    loc->Release();
    loc->m_visible = int32_t(v);
    if (!dword(kShowLocalizerBounds)) return false;
    loc->m_showBounds = int32_t(v);
    if (!dword(kShowLocalizerFrameNumber)) return false;
    loc->m_showFrameNumber = int32_t(v);
    if (!dword(kShowLocalizerOrientation)) return false;
    loc->m_showOrientation = int32_t(v);
    if (!dword(kLocalizerPercentView)) return false;
    loc->m_percentView = float(v) * kLocalizerScale;
  } else {
    SetLocalizer(nullptr);
  }
  auto *font = new (std::nothrow) CMMfontSettings;
  if (!font) return false;
  ClearFont();
  // Loaded into a fresh object, so an incomplete font leaves the block with none instead of a
  // half-read one.
  if (font->Load(path))
    m_font = font;
  else
    font->Release();
  if (!dword(kNbLines) || v > DWORD(kMMtextInfoMaxLines)) return false;
  const int lines = int(v);
  releaseAll(m_lines);
  for (int n = 0; n < lines; ++n) {
    std::string text;
    if (!user->GetString(p, lineName(n).c_str(), text)) return false;
    if (!AddLine(-1, text.c_str())) return false;
  }
  return true;
}

bool CMMtextInfoBlock::Save(const std::string &path) const {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const char *p = path.c_str();
  auto put = [&](const char *name, DWORD v) { return user->SetDWORD(p, name, v); };
  // Undoes the scaling of Load: 12.5 percent is stored as 12500. The fraction is cut towards zero,
  // so -3.7 in another unit becomes -3. The clamp keeps the conversion to int32_t defined for
  // large values.
  auto stored = [](float pos, int32_t unit) {
    const double v = unit == UnitPercent ? double(pos) * 1000.0 : double(pos);
    return DWORD(int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX))));
  };
  if (!user->SetString(p, kName, m_name) || !put(kType, DWORD(m_type)) ||
      !put(kIsTag, m_type == TypeTag ? 1 : 0) || !put(kHotspot, DWORD(m_hotspot)) ||
      !put(kPosX, stored(m_posX, m_unitX)) || !put(kPosY, stored(m_posY, m_unitY)) ||
      !put(kUnitX, DWORD(m_unitX)) || !put(kUnitY, DWORD(m_unitY)) ||
      !put(kJustification, DWORD(m_justification)))
    return false;
  if (m_localizer) {
    if (!put(kLocalizerVisible, DWORD(m_localizer->m_visible)) ||
        !put(kShowLocalizerBounds, DWORD(m_localizer->m_showBounds)) ||
        !put(kShowLocalizerFrameNumber, DWORD(m_localizer->m_showFrameNumber)) ||
        !put(kShowLocalizerOrientation, DWORD(m_localizer->m_showOrientation)) ||
        !put(kLocalizerPercentView,
             DWORD(int32_t(std::clamp(std::trunc(double(m_localizer->m_percentView) * 100.0),
                                      double(INT32_MIN), double(INT32_MAX))))))
      return false;
  } else if (!put(kShowLocalizer, 0)) {
    return false;
  }
  if (m_font) {
    if (!m_font->Save(path)) return false;
  } else {
    // Font values left at this path would be read back as the block's own font, so they are
    // removed when it has none.
    CMMfontSettings().Forget(path);
  }
  if (!put(kNbLines, DWORD(m_lines.size()))) return false;
  for (size_t n = 0; n < m_lines.size(); ++n)
    if (!user->SetString(p, lineName(int(n)).c_str(), m_lines[n]->GetText())) return false;
  return true;
}

// ---- configurations ----------------------------------------------------------------

CMMtextInfoConfig::~CMMtextInfoConfig() { RemoveAllBlocks(); }

CMMtextInfoConfig::CMMtextInfoConfig(const CMMtextInfoConfig &other) { CopyFrom(other); }

void CMMtextInfoConfig::RemoveAllBlocks() { releaseAll(m_blocks); }

// Replaces the blocks with copies of the table's, up to the first null or nameless block, which is
// how the default tables end. The table keeps its own blocks. If a copy cannot be made, the ones
// copied so far stay.
void CMMtextInfoConfig::SetBlocks(const std::vector<CMMtextInfoBlock *> &table) {
  RemoveAllBlocks();
  for (const CMMtextInfoBlock *b : table) {
    if (!b || b->GetName().empty()) break;
    auto *copy = new (std::nothrow) CMMtextInfoBlock(*b);
    if (!copy || !AddBlock(-1, copy)) return;
  }
}

void CMMtextInfoConfig::CopyFrom(const CMMtextInfoConfig &other) {
  // Without this test RemoveAllBlocks would empty the source.
  if (&other == this) return;
  RemoveAllBlocks();
  for (const CMMtextInfoBlock *b : other.m_blocks) {
    auto *copy = new (std::nothrow) CMMtextInfoBlock(*b);
    if (!copy || !AddBlock(-1, copy)) break;
  }
  // An enabled source without blocks is copied as disabled; otherwise the flag is copied as it is.
  m_enabled = other.m_enabled && other.m_blocks.empty() ? 0 : other.m_enabled;
  m_showOrientations = other.m_showOrientations;
  LOGFONTA font;
  COLORREF color;
  other.m_font.GetLogFont(font, color);
  m_font.SetFromLogFont(font, color);
  m_marginPercentage = other.m_marginPercentage;
}

// The block is handed over for good: its deleter goes along to MMinsertRef, and the callers here
// do not free it after a failure.
bool CMMtextInfoConfig::AddBlock(int index, CMMtextInfoBlock *block) {
  return MMinsertRef(m_blocks, index, block, [](CMMtextInfoBlock *b) { delete b; });
}

CMMtextInfoBlock *CMMtextInfoConfig::GetBlock(int i) const {
  return i >= 0 && i < GetBlockCount() ? m_blocks[size_t(i)] : nullptr;
}

// Replaces the configuration from path. The old blocks go first, so even a failed load loses them.
// The path must hold at least one value and a block count within the limit; the switches and the
// margin may be missing.
bool CMMtextInfoConfig::Load(const std::string &path) {
  RemoveAllBlocks();
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const char *p = path.c_str();
  int subKeys = 0, values = 0;
  DWORD v = 0;
  if (!user->HasContent(p, subKeys, values) || values < 1 || !user->GetDWORD(p, kNbBlocks, v) ||
      v > DWORD(kMMtextInfoMaxBlocks))
    return false;
  const int blocks = int(v);
  // Missing values default to enabled, orientations shown and no margin.
  m_enabled = user->GetDWORD(p, kEnabled, v) ? v != 0 : 1;
  m_showOrientations = user->GetDWORD(p, kShowOrientations, v) ? uint8_t(v) : 1;
  m_marginPercentage = user->GetDWORD(p, kMarginPercentage, v) ? uint8_t(v) : 0;
  for (int n = 0; n < blocks; ++n) {
    auto *b = new (std::nothrow) CMMtextInfoBlock;
    if (!b) return false;
    // A block that cannot be read or has no name is skipped without failing the load. With
    // NbBlocks 3 and an unreadable Block1, two blocks remain, and the next Save writes them as
    // Block0 and Block1.
    if (!b->Load(blockPath(path, n)) || b->GetName().empty()) {
      delete b;
      continue;
    }
    if (!AddBlock(-1, b)) return false;
  }
  // A load that stops midway has already changed some members, so the defaults are set again.
  if (!m_font.Load(path)) m_font.Reset();
  return true;
}

bool CMMtextInfoConfig::Save(const std::string &path) const {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const char *p = path.c_str();
  // Must come before the writes: it names no value and so addresses the whole path, and later on
  // it would take the new values along.
  user->Delete(p, nullptr);
  if (!user->SetDWORD(p, kNbBlocks, DWORD(m_blocks.size())) ||
      !user->SetDWORD(p, kEnabled, m_enabled ? 1 : 0) ||
      !user->SetDWORD(p, kShowOrientations, m_showOrientations) ||
      !user->SetDWORD(p, kMarginPercentage, m_marginPercentage))
    return false;
  for (size_t n = 0; n < m_blocks.size(); ++n) m_blocks[n]->Save(blockPath(path, int(n)));
  return m_font.Save(path);
}

// ---- default tables ------------------------------------------------------------------

namespace {

using BlockTable = std::vector<CMMtextInfoBlock *>;

// Made at viewer start-up, freed at exit; the last block has an empty name.
BlockTable *g_windowBlocks = nullptr;
BlockTable *g_imageBlocks = nullptr;
BlockTable *g_emptyBlocks = nullptr;

// Taking the pointer by reference lets it be cleared, so a second call finds nothing to free. The
// blocks are deleted with the table that owns them.
void freeTable(BlockTable *&t) {
  if (!t) return;
  for (CMMtextInfoBlock *b : *t) delete b;
  delete t;
  t = nullptr;
}

// A table of these blocks and the end block; null (nothing kept) when a
// block or the table cannot be had.
BlockTable *makeTable(std::initializer_list<CMMtextInfoBlock *> blocks) {
  // The blocks belong to this function from the call on. While things go well each is stored;
  // after the first null block or failed push_back, whole stays false, the remaining blocks are
  // deleted in the loop, and freeTable removes the stored ones at the end.
  auto *t = new (std::nothrow) BlockTable;
  bool whole = t != nullptr;
  for (CMMtextInfoBlock *b : blocks) {
    if (whole && b) try {
        t->push_back(b);
        continue;
      } catch (const std::bad_alloc &) {
      }
    whole = false;
    delete b;
  }
  // The nameless end block is what SetBlocks stops at. An empty list therefore still gives a table
  // with one block, which SetBlocks reads as no blocks.
  if (whole) {
    auto *end = new (std::nothrow) CMMtextInfoBlock;
    try {
      if (end) t->push_back(end);
    } catch (const std::bad_alloc &) {
      delete end;
      end = nullptr;
    }
    whole = end != nullptr;
  }
  if (!whole) freeTable(t);
  return t;
}

const BlockTable &tableOrNone(const BlockTable *t) {
  static const BlockTable none;
  return t ? *t : none;
}

}  // namespace

// Earlier tables are freed first, so a repeated call does not leak them. If one table fails, the
// others are freed too and the getters return empty vectors.
bool MMmakeDefaultTextBlocks(void) {
  MMfreeDefaultTextBlocks();
  static const char *const studyLines[] = {"$VarImageTitle$", "$IoNstudyDate$", nullptr};
  static const char *const imageLines[] = {
      "$VarWindowLevels$", "Im $VarImageNumber$/$VarNumberOfImages$, #$VarDicomImageNumber$",
      nullptr};
  g_windowBlocks = makeTable({CMMtextInfoBlock::CreateDefault(
      "Study Information", 0, 0, 0, CMMtextInfoBlock::JustifyLeft, studyLines)});
  g_imageBlocks =
      makeTable({CMMtextInfoBlock::CreateDefault("Image Information", 2, 0, 100,
                                                 CMMtextInfoBlock::JustifyLeft, imageLines),
                 CMMtextInfoBlock::CreateDefault("Image Tag", 3, 100, 100,
                                                 CMMtextInfoBlock::JustifyLeft, nullptr, true)});
  g_emptyBlocks = makeTable({});
  if (g_windowBlocks && g_imageBlocks && g_emptyBlocks) return true;
  MMfreeDefaultTextBlocks();
  return false;
}

// References obtained from the three getters must not be used past this point, as they may refer
// to the tables deleted here.
void MMfreeDefaultTextBlocks(void) {
  freeTable(g_windowBlocks);
  freeTable(g_imageBlocks);
  freeTable(g_emptyBlocks);
}

const std::vector<CMMtextInfoBlock *> &MMgetWindowDefaultBlocks(void) {
  return tableOrNone(g_windowBlocks);
}

const std::vector<CMMtextInfoBlock *> &MMgetImageDefaultBlocks(void) {
  return tableOrNone(g_imageBlocks);
}

const std::vector<CMMtextInfoBlock *> &MMgetEmptyBlocks(void) { return tableOrNone(g_emptyBlocks); }

// ---- pairs and their lists ---------------------------------------------------------------

CMMtextInfoConfigPair::~CMMtextInfoConfigPair() {
  SetConfig(1, nullptr);
  SetConfig(2, nullptr);
}

// Slots are numbered 1 and 2; another number is refused. Null empties the slot, which the
// destructor uses. The new reference is taken before the old one is released, so setting the same
// configuration again keeps it alive.
bool CMMtextInfoConfigPair::SetConfig(int n, CMMtextInfoConfig *config) {
  if (n != 1 && n != 2) return false;
  CMMtextInfoConfig *&slot = n == 1 ? m_config1 : m_config2;
  if (config) config->AddRef();
  if (slot) slot->Release();
  slot = config;
  return true;
}

CMMtextInfoConfig *CMMtextInfoConfigPair::GetConfig(int n) const {
  return n == 1 ? m_config1 : n == 2 ? m_config2 : nullptr;
}

bool CMMtextInfoConfigPairList::Add(CMMtextInfoConfigPair *pair) {
  return MMinsertRef(m_pairs, -1, pair);
}

CMMtextInfoConfigPair *CMMtextInfoConfigPairList::GetAt(int i) const {
  return i >= 0 && i < GetCount() ? m_pairs[size_t(i)] : nullptr;
}

void CMMtextInfoConfigPairList::RemoveAll() {
  for (CMMtextInfoConfigPair *p : m_pairs) p->Release();
  m_pairs.clear();
}

namespace {
CMMtextInfoConfigPairList *g_screenPairs = nullptr;
CMMtextInfoConfigPairList *g_printerPairs = nullptr;
}  // namespace

// The list is made on first request, and anew after MMfreeTextInfoConfigs, which clears the
// pointer. Callers must expect null when memory is short, as findPair does.
CMMtextInfoConfigPairList *MMgetTextInfoConfigs(void) {
  if (!g_screenPairs) g_screenPairs = new (std::nothrow) CMMtextInfoConfigPairList(false);
  return g_screenPairs;
}

CMMtextInfoConfigPairList *MMgetPrinterTextInfoConfigs(void) {
  if (!g_printerPairs) g_printerPairs = new (std::nothrow) CMMtextInfoConfigPairList(true);
  return g_printerPairs;
}

void MMfreeTextInfoConfigs(void) {
  delete g_screenPairs;
  g_screenPairs = nullptr;
  delete g_printerPairs;
  g_printerPairs = nullptr;
}

// ---- the pairs as the tiles hold them ------------------------------------------------

namespace {

void addPairRef(CMMtextInfoConfigPair *pair) { pair->AddRef(); }
void releasePair(CMMtextInfoConfigPair *pair) { pair->Release(); }

// Name and predefined flag are copied and each configuration present is duplicated with its blocks
// rather than shared. The caller gets the creation reference. An absent configuration stays
// absent.
CMMtextInfoConfigPair *copyPair(const CMMtextInfoConfigPair *pair) {
  auto *copy = new (std::nothrow) CMMtextInfoConfigPair;
  if (!copy) return nullptr;
  copy->SetName(pair->GetName());
  copy->m_predefined = pair->m_predefined;
  for (int n : {1, 2}) {
    if (!pair->GetConfig(n)) continue;
    CMMtextInfoConfig *config = new (std::nothrow) CMMtextInfoConfig(*pair->GetConfig(n));
    copy->SetConfig(n, config);
    // SetConfig took its own reference, so the creation one is given back and the copied pair is
    // the sole holder.
    if (config) config->Release();
  }
  return copy;
}

// Searches the screen list. The first pair called name wins at once; otherwise the last one called
// fallback is returned. For the list A, B, A with fallback A and an unknown name, that is the
// third pair. Null if neither name occurs.
CMMtextInfoConfigPair *findPair(const std::string &name, const std::string &fallback) {
  CMMtextInfoConfigPair *last = nullptr;
  CMMtextInfoConfigPairList *list = MMgetTextInfoConfigs();
  for (int i = 0; list && i < list->GetCount(); ++i) {
    CMMtextInfoConfigPair *p = list->GetAt(i);
    if (p && p->GetName() == name) return p;
    if (p && p->GetName() == fallback) last = p;
  }
  return last;
}

const MMtileTextInfoCalls kTileCalls{addPairRef, releasePair, copyPair, findPair};

// Installed with this file, which every program that makes a pair links.
struct TileCallsInstaller {
  // Runs during static initialisation. kTileCalls is defined above in the same file, so it is
  // ready by then.
  TileCallsInstaller() { MMsetTileTextInfoCalls(&kTileCalls); }
} g_tileCallsInstaller;

}  // namespace

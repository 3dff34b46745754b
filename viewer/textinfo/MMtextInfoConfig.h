// Text-information configurations: ordered blocks (corner texts, the tag
// box, the calliper, the localizer inset, owner-drawn marks) with a default
// font, stored in the settings store's user root under a key path the
// caller gives; named pairs of them (window and image on screen, header and
// footer in print) in two process-wide lists.
#pragma once

#include "viewer/model/MMrefCount.h"
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "viewer/render/MMlocalizerSettings.h"
#include "viewer/textinfo/MMtextLine.h"

// Loads refuse more blocks or lines than these.
constexpr int32_t kMMtextInfoMaxBlocks = 1000;
constexpr int32_t kMMtextInfoMaxLines = 100;

class CMMfontSettings {
 public:
  // The default font (see Reset).
  CMMfontSettings();
  virtual ~CMMfontSettings() = default;
  CMMfontSettings(const CMMfontSettings &) = delete;
  CMMfontSettings &operator=(const CMMfontSettings &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  void GetLogFont(LOGFONTA &font, COLORREF &color) const;
  // The character set stays the FontCharacterSet setting unless that is 0.
  virtual void SetFromLogFont(const LOGFONTA &font, COLORREF color);
  // Tahoma, -12 at weight 400 (-16 at 700 on a HighDef screen), white.
  void Reset();
  // The fifteen font values at path; false at the first missing one but
  // "lfWeight" (which keeps the weight), leaving what was read.
  bool Load(const std::string &path);
  bool Save(const std::string &path) const;
  // Deletes the fifteen values at path.
  bool Forget(const std::string &path) const;

  const LOGFONTA &GetFont() const { return m_font; }
  COLORREF GetColor() const { return m_color; }

 private:
  int32_t m_refCount = 1;
  LOGFONTA m_font;
  COLORREF m_color;
};

class CMMtextInfoBlock {
 public:
  enum { TypeText = 0, TypeTag = 1, TypeCalliper = 2, TypeLocalizer = 3, TypeOwnerDraw = 4 };
  enum { UnitPercent = 0, UnitPixels = 1 };
  enum { JustifyLeft = 0, JustifyCenter = 1, JustifyRight = 2 };
  static constexpr int32_t kTypeCount = 5;
  static constexpr int32_t kHotspotCount = 9;
  static constexpr int32_t kUnitCount = 2;
  static constexpr int32_t kJustificationCount = 3;

  CMMtextInfoBlock() = default;
  virtual ~CMMtextInfoBlock();
  // Shares the localizer settings and the font; copies the lines.
  CMMtextInfoBlock(const CMMtextInfoBlock &other);
  CMMtextInfoBlock &operator=(const CMMtextInfoBlock &) = delete;

  // A text block at a percent position with these lines (ended by null);
  // with tag, a tag block.
  static CMMtextInfoBlock *CreateDefault(const char *name, int32_t hotspot, float posX, float posY,
                                         int32_t justification, const char *const *lines,
                                         bool tag = false);

  int32_t GetType() const { return m_type; }
  void SetType(int32_t type) { m_type = type; }
  const std::string &GetName() const { return m_name; }
  void SetName(const std::string &name) { m_name = name; }
  int32_t GetHotspot() const { return m_hotspot; }
  void SetHotspot(int32_t hotspot) { m_hotspot = hotspot; }
  float GetPosX() const { return m_posX; }
  float GetPosY() const { return m_posY; }
  void SetPos(float x, float y) {
    m_posX = x;
    m_posY = y;
  }
  int32_t GetUnitX() const { return m_unitX; }
  int32_t GetUnitY() const { return m_unitY; }
  void SetUnits(int32_t x, int32_t y) {
    m_unitX = x;
    m_unitY = y;
  }
  int32_t GetJustification() const { return m_justification; }
  void SetJustification(int32_t j) { m_justification = j; }
  CMMlocalizerSettings *GetLocalizer() const { return m_localizer; }
  // Holds a reference of its own on settings (null drops them).
  void SetLocalizer(CMMlocalizerSettings *settings);
  CMMfontSettings *GetFont() const { return m_font; }
  // A new font of these values replaces the block's.
  bool SetFont(const LOGFONTA &font, COLORREF color);
  void ClearFont();

  int GetLineCount() const { return int(m_lines.size()); }
  const CMMtextLine *GetLine(int i) const;
  // Inserts before index, appending for -1 or past the end; false below -1.
  bool AddLine(int index, const char *text);

  bool Load(const std::string &path);
  bool Save(const std::string &path) const;

  // The block's text for context: its lines joined by "\r\n"; empty for
  // a block that is not a text block.
  void Evaluate(const CMMtextInfoContext &context, std::string &out) const;
  // The mark of an owner-drawn block (its first line's), else null.
  MMownerDrawFunction GetOwnerDraw(const CMMtextInfoContext &context) const;

 private:
  int32_t m_type = TypeText;
  std::string m_name;
  int32_t m_hotspot = 0;
  float m_posX = 0, m_posY = 0;
  int32_t m_unitX = UnitPercent, m_unitY = UnitPercent;
  int32_t m_justification = JustifyLeft;
  CMMlocalizerSettings *m_localizer = nullptr;
  CMMfontSettings *m_font = nullptr;
  std::vector<CMMtextLine *> m_lines;
};

class CMMtextInfoConfig {
 public:
  CMMtextInfoConfig() = default;
  ~CMMtextInfoConfig();
  CMMtextInfoConfig(const CMMtextInfoConfig &other);
  CMMtextInfoConfig &operator=(const CMMtextInfoConfig &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  // Copies of the blocks of a default table up to its empty-named end.
  void SetBlocks(const std::vector<CMMtextInfoBlock *> &table);
  void CopyFrom(const CMMtextInfoConfig &other);
  // Takes ownership; inserts before index, appending for -1 or past the end.
  bool AddBlock(int index, CMMtextInfoBlock *block);
  CMMtextInfoBlock *GetBlock(int i) const;
  int GetBlockCount() const { return int(m_blocks.size()); }
  void RemoveAllBlocks();

  bool Load(const std::string &path);
  bool Save(const std::string &path) const;

  int32_t m_enabled = 1;
  uint8_t m_showOrientations = 1;
  CMMfontSettings m_font;
  uint8_t m_marginPercentage = 0;

 private:
  std::vector<CMMtextInfoBlock *> m_blocks;
  int32_t m_refCount = 1;
};

// The compiled-in block tables, each ended by a block with an empty name:
// made at viewer start-up and freed at exit (before, or after a failed
// start-up, the tables are empty).
bool MMmakeDefaultTextBlocks(void);
void MMfreeDefaultTextBlocks(void);
const std::vector<CMMtextInfoBlock *> &MMgetWindowDefaultBlocks(void);
const std::vector<CMMtextInfoBlock *> &MMgetImageDefaultBlocks(void);
const std::vector<CMMtextInfoBlock *> &MMgetEmptyBlocks(void);

class CMMtextInfoConfigPair {
 public:
  CMMtextInfoConfigPair() = default;
  ~CMMtextInfoConfigPair();
  CMMtextInfoConfigPair(const CMMtextInfoConfigPair &) = delete;
  CMMtextInfoConfigPair &operator=(const CMMtextInfoConfigPair &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  // n is 1 (window or header) or 2 (image or footer); the new one gains a
  // reference, the old one is released.
  bool SetConfig(int n, CMMtextInfoConfig *config);
  CMMtextInfoConfig *GetConfig(int n) const;
  void SetName(const std::string &name) { m_name = name; }
  const std::string &GetName() const { return m_name; }

  int32_t m_predefined = 0;

 private:
  CMMtextInfoConfig *m_config1 = nullptr;
  CMMtextInfoConfig *m_config2 = nullptr;
  std::string m_name;
  int32_t m_refCount = 1;
};

// A list of pairs holding one reference each.
class CMMtextInfoConfigPairList {
 public:
  explicit CMMtextInfoConfigPairList(bool printer) : m_printer(printer) {}
  ~CMMtextInfoConfigPairList() { RemoveAll(); }
  CMMtextInfoConfigPairList(const CMMtextInfoConfigPairList &) = delete;
  CMMtextInfoConfigPairList &operator=(const CMMtextInfoConfigPairList &) = delete;

  // Takes one reference of the caller's.
  bool Add(CMMtextInfoConfigPair *pair);
  CMMtextInfoConfigPair *GetAt(int i) const;
  int GetCount() const { return int(m_pairs.size()); }
  void RemoveAll();
  bool IsPrinter() const { return m_printer; }

 private:
  std::vector<CMMtextInfoConfigPair *> m_pairs;
  bool m_printer;
};

CMMtextInfoConfigPairList *MMgetTextInfoConfigs(void);
CMMtextInfoConfigPairList *MMgetPrinterTextInfoConfigs(void);
void MMfreeTextInfoConfigs(void);

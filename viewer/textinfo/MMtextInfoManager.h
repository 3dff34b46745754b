// Predefined text-information configurations of "image_infos.xml": the
// file's configurations are read once per start and each becomes a named
// pair (window and image configuration) in the screen pair list, unless a
// pair of that name exists. The user's choices for a configuration (shown
// switches, selected elements) live under "TextInfoPreDefCfg".
//
// Ownership: the manager owns its XML configurations; a configuration owns
// its parts, elements, blocks, lines and tokens. Blocks hold one reference
// on their font and localizer settings. The pair list is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/QyUIxmlElementReader.h"

class CMMfontSettings;
class CMMlocalizerSettings;
class CMMtextInfoConfig;
class CMMtextInfoConfigPair;
class CMMtextInfoConfigPairList;

struct CMMxmlToken {
  std::string id;    // the element that selects the token; empty: always taken
  std::string text;  // literal text or a variable such as "$VarWindowLevels$"
};

struct CMMxmlLine {
  int32_t blank = 0;  // set: the line is empty whatever its tokens
  std::vector<CMMxmlToken> tokens;
};

struct CMMxmlBlock {
  CMMxmlBlock() = default;
  ~CMMxmlBlock();
  CMMxmlBlock(const CMMxmlBlock &) = delete;
  CMMxmlBlock &operator=(const CMMxmlBlock &) = delete;

  int32_t type = 0;  // CMMtextInfoBlock::Type*
  int32_t hotspot = 0;
  float xpos = 0, ypos = 0;  // percent (unit 0) or pixels (unit 1)
  int32_t xunit = 0, yunit = 0;
  int32_t justification = 0;
  CMMlocalizerSettings *localizer = nullptr;  // localizer blocks only
  CMMfontSettings *font = nullptr;            // null: the part's font
  std::string name;
  std::vector<CMMxmlLine> lines;
};

struct CMMxmlPart {
  CMMxmlPart();
  ~CMMxmlPart();
  CMMxmlPart(const CMMxmlPart &) = delete;
  CMMxmlPart &operator=(const CMMxmlPart &) = delete;

  CMMfontSettings *font;  // default font at creation, never null
  std::vector<CMMxmlBlock *> blocks;
};

struct CMMxmlElement {
  std::string id;
  int32_t select = 1;
  std::string text;  // the name shown in the dialog
};

class CMMxmlConfig {
 public:
  CMMxmlConfig() = default;
  ~CMMxmlConfig();
  CMMxmlConfig(const CMMxmlConfig &) = delete;
  CMMxmlConfig &operator=(const CMMxmlConfig &) = delete;

  // In the image part.
  bool HasCalliperBlock() const;
  bool HasLocalizerBlock() const;
  // The element of that id, or null.
  CMMxmlElement *FindElement(const std::string &id);

  // Builds a new pair from this configuration (predefined flag 1); null
  // when it cannot be made. The caller owns the returned reference.
  CMMtextInfoConfigPair *BuildPair() const;
  // Fills pair's two configurations anew; false at the first block or
  // line that cannot be made.
  bool FillPair(CMMtextInfoConfigPair &pair) const;

  std::string name;
  int32_t showOrientation = 1;
  int32_t showCalliper = 1;
  int32_t showLocalizer = 1;
  CMMxmlPart *window = nullptr;
  CMMxmlPart *image = nullptr;
  std::vector<CMMxmlElement> elements;
};

class CMMtextInfoManager : public CXmlElementReader {
 public:
  CMMtextInfoManager() = default;
  ~CMMtextInfoManager() override;

  // Keeps list (not owned; it must outlive the manager's use of it).
  void SetPairList(CMMtextInfoConfigPairList *list) { m_pairs = list; }
  CMMtextInfoConfigPairList *GetPairList() const { return m_pairs; }

  // Reads "image_infos.xml" from the configuration or "etc" folder and
  // appends a pair for every configuration whose name no pair bears. TRUE
  // also when there is no file; FALSE without a pair list or on a file that
  // cannot be parsed or a pair that cannot be built.
  BOOL Load();
  // Parses path into the configurations (the old ones stay); TRUE when the
  // whole file was parsed. Configurations read before an error stay held.
  BOOL ParseFile(const char *path);
  void DeleteConfigs();

  // Exact comparison; null when absent.
  CMMxmlConfig *FindConfig(const std::string &name) const;
  int GetConfigCount() const { return int(m_configs.size()); }
  CMMxmlConfig *GetConfig(int i) const;

  // The user's choices under "TextInfoPreDefCfg".
  void LoadPredefined();
  BOOL SavePredefined(const CMMxmlConfig &config) const;
  // Rebuilds every pair of the list named like config, then saves config's
  // choices.
  BOOL ApplyPredefined(const CMMxmlConfig &config);

  void OnStartElement(const char *name, const char **attributes) override;
  void OnEndElement(const char *name) override;
  void OnCharacterData(const char *text, int length) override;

  // Parse states.
  enum {
    StateDocument = 0,
    StateConfig = 1,
    StatePart = 2,
    StateBlock = 3,
    StateLine = 4,
    StateToken = 5,
    StateElement = 6
  };

 private:
  void resetParse();
  void startElement(const char *name, const char **attributes);
  void endElement(const char *name);

  std::vector<CMMxmlConfig *> m_configs;
  CMMtextInfoConfigPairList *m_pairs = nullptr;
  int32_t m_state = StateDocument;
  CMMxmlConfig *m_config = nullptr;  // being read, owned until appended
  CMMxmlPart *m_part = nullptr;
  CMMxmlBlock *m_block = nullptr;
  CMMxmlLine *m_line = nullptr;
  CMMxmlToken *m_token = nullptr;
  CMMxmlElement *m_element = nullptr;
  std::string m_text;  // character data since the last element start or end
};

// The process's manager, made on first use.
CMMtextInfoManager *MMgetTextInfoManager(void);
// Frees the process's manager (at exit and between tests).
void MMfreeTextInfoManager(void);

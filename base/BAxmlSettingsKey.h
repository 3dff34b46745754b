// A read-only settings key over an XML file that mirrors a registry root:
// nested "section" elements (attribute "name") form the key path, "value"
// elements (attributes "name" and "type": "string", "multi_string", "dword"
// or "binary") hold the values. A multi_string value's strings are its
// "string" child elements. The file is read once, when the key is made;
// the key never writes it.
//
// A file loads whole or not at all: one that is cut short, not well-formed
// (invalid UTF-8 included), stopped by the parser (entity amplification),
// nested deeper than kMaxNesting elements, or with a value whose text is
// mixed with elements (any element inside a value but the "string" children
// of a multi_string, or text beside those) leaves the key empty, and the
// parser's message with its line is kept (ParseError) and, for the file the
// constructor reads, written to standard error. A "dword" or "binary" value
// whose text is no number is not stored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/BAsettingsKey.h"
#include "base/BAstream.h"

struct XML_ParserStruct;

class CXmlSettingsKey : public CSettingsKey {
 public:
  // Elements nested deeper than this refuse the file.
  static constexpr int kMaxNesting = 1024;

  // Finds fileName in the configuration folders and parses it; a missing
  // file, or one that is no regular file or fails to parse, gives an empty
  // tree.
  explicit CXmlSettingsKey(const char *fileName);

  // Builds the tree from the stream: true when the whole document parsed;
  // otherwise the tree is empty and ParseError says why.
  bool ParseFile(BAstream *stream);
  // "line N: message" of the last failed parse; empty when it succeeded.
  const std::string &ParseError() const { return m_error; }

  void MakeUniqueName(CString &name) noexcept override;
  bool SetMultiString(const char *path, const char *name, const CStringList &strings) override;
  bool SetMultiString(const char *path, const char *name,
                      const std::list<std::string> &strings) override;
  bool SetMultiString(const char *path, const char *name,
                      const std::vector<std::string> &strings) override;
  using CSettingsKey::SetString;
  bool SetString(const char *path, const char *name, const char *value) override;
  bool SetBinary(const char *path, const char *name, const void *data, DWORD size) override;
  bool SetDWORD(const char *path, const char *name, DWORD value) override;
  bool SetValue(const char *path, const char *name, const CSettingsValue &value) override;
  bool Delete(const char *path, const char *name) override;
  bool Enumerate(CSettingsVisitor &visitor, const char *path, int flags) override;
  bool EnumerateDepth(CSettingsVisitor &visitor, const char *path, int maxDepth,
                      int flags) override;
  bool ImportWithDialog(const char *path, const char *filter) override;
  bool ExportWithDialog(const char *path, const char *filter) override;
  bool ImportFile(const char *fileName, const char *path) override;
  bool ExportFile(const char *fileName, const char *path) override;

  bool OwnHasContent(const char *path, int &subKeys, int &values) override;
  bool OwnGetMultiString(const char *path, const char *name, CStringList &strings) override;
  bool OwnGetMultiString(const char *path, const char *name,
                         std::list<std::string> &strings) override;
  bool OwnGetMultiString(const char *path, const char *name,
                         std::vector<std::string> &strings) override;
  bool OwnGetString(const char *path, const char *name, CString &value) override;
  bool OwnGetString(const char *path, const char *name, std::string &value) override;
  bool OwnGetBinary(const char *path, const char *name, void *buffer, DWORD size) override;
  bool OwnGetDWORD(const char *path, const char *name, DWORD &value) override;
  bool OwnGetValue(const char *path, const char *name, CSettingsValue &value) override;

  // Parser callbacks.
  virtual void OnStartElement(const char *element, const char **attributes);
  virtual void OnEndElement(const char *element);
  virtual void OnCharacterData(const char *text, int length);

  struct Section;

 protected:
  ~CXmlSettingsKey() override;

 private:
  struct Parse;  // the parser's callbacks

  const Section *findSection(const char *path);
  const CSettingsValue *findValue(const char *path, const char *name);
  // An own read of the value, under the store's out-of-memory rule.
  template <class Read>
  bool ownRead(const char *path, const char *name, Read &&read);
  bool walk(const Section &section, const std::string &path, int depth, int maxDepth, int flags,
            CSettingsVisitor &visitor);

  XML_ParserStruct *m_parser = nullptr;
  std::unique_ptr<Section> m_root;
  Section *m_current = nullptr;
  std::string m_text;
  std::string m_valueName;
  DWORD m_valueType = CSettingsValue::TypeString;
  std::vector<std::string> m_parts;
  std::string m_lastPath;
  const Section *m_lastSection = nullptr;
  bool m_haveLast = false;
  int m_depth = 0;        // elements open while parsing
  // The value element open while parsing: its depth (0: none), whether it is
  // a multi_string, the depth of its open "string" (0: none), and whether
  // it has had text outside its strings or a "string" child yet.
  int m_valueDepth = 0;
  bool m_valueMulti = false;
  int m_stringDepth = 0;
  bool m_valueLooseText = false;
  bool m_valueHasStrings = false;
  std::string m_stopped;  // why a callback stopped the parser
  std::string m_error;
};

// UTF-8 to UTF-16 to the ANSI code page; a new heap text (free it), or null.
char *Utf8ToAnsi(const char *text);

// A read-only settings key over an XML file that mirrors a registry root:
// nested "section" elements (attribute "name") form the key path, "value"
// elements (attributes "name" and "type": "string", "multi_string", "dword"
// or "binary") hold the values. A multi_string value's strings are its
// "string" child elements. The file is read once, when the key is made;
// the key never writes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/BAsettingsKey.h"
#include "base/BAstream.h"

struct XML_ParserStruct;

class CXmlSettingsKey : public CSettingsKey {
 public:
  // Finds fileName in the configuration folders and parses it; a missing or
  // unreadable file gives an empty tree.
  explicit CXmlSettingsKey(const char *fileName);

  // Builds the tree from the stream; a parse error keeps what was read
  // before it.
  void ParseFile(BAstream *stream);

  void MakeUniqueName(CString &name) override;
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
  const Section *findSection(const char *path);
  const CSettingsValue *findValue(const char *path, const char *name);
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
};

// UTF-8 to UTF-16 to the ANSI code page; a new heap text (free it), or null.
char *Utf8ToAnsi(const char *text);

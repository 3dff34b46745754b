// The Expat-driven base of the program's small XML file readers: a reader
// overrides the element (and, when it needs them, character data) handlers
// and feeds a file through ReadXmlFile.
//
// Ownership: the parser lives only while a file is read; the reader frees it
// at the end of the read, in FreeXmlParser and in its destructor.
#pragma once

#include "platform/win/types.h"

struct XML_ParserStruct;

class CXmlElementReader {
 public:
  CXmlElementReader() = default;
  CXmlElementReader(const CXmlElementReader &) = delete;
  CXmlElementReader &operator=(const CXmlElementReader &) = delete;
  virtual ~CXmlElementReader();

  // attributes: name, value pairs ended by a null name.
  virtual void OnStartElement(const char *name, const char **attributes);
  virtual void OnEndElement(const char *name);
  // Text between tags, in pieces as Expat delivers it; ignored by default.
  virtual void OnCharacterData(const char *text, int length);

  void FreeXmlParser();
  // Ends the parse from inside a handler (the read then fails).
  void StopXmlParser();

  // Files larger than this are refused before their end is parsed.
  static constexpr long kMostFileBytes = 4L << 20;

 protected:
  // Parses the regular file at path; TRUE when it was read to its end
  // without an error. On failure reason holds why (and line the line).
  BOOL ReadXmlFile(const char *path, const char **reason, unsigned long *line);
  XML_ParserStruct *m_parser = nullptr;
};

// The truth value of the attribute: "true" or "on" in any case, or exactly
// "1"; any other value is false; an absent attribute gives the default.
BOOL IsTrueAttribute(const char **attributes, const char *name, BOOL defaultValue);
// The attribute's value, or null when absent.
const char *XmlAttribute(const char **attributes, const char *name);

/*
 * Feeds a file to expat block by block and passes its events to virtual methods that a derived
 * class overrides. The parser lives only for one ReadXmlFile call; a handler can end that call
 * early with StopXmlParser, which makes it return FALSE. Entity declarations are refused in the
 * same way, and the file's size is limited.
 */
#include "ui/QyUIxmlElementReader.h"

#include <expat.h>
#include <strings.h>

#include <cstring>

#include "base/BAxmlFile.h"

namespace {

void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **atts) {
  static_cast<CXmlElementReader *>(user)->OnStartElement(name, atts);
}

void XMLCALL onEnd(void *user, const XML_Char *name) {
  static_cast<CXmlElementReader *>(user)->OnEndElement(name);
}

void XMLCALL onText(void *user, const XML_Char *text, int length) {
  static_cast<CXmlElementReader *>(user)->OnCharacterData(text, length);
}

// Entity declarations are how a small file expands into a huge one; the
// program's files never declare any.
void XMLCALL onEntityDecl(void *user, const XML_Char *, int, const XML_Char *, int,
                          const XML_Char *, const XML_Char *, const XML_Char *, const XML_Char *) {
  static_cast<CXmlElementReader *>(user)->StopXmlParser();
}

constexpr size_t kBlock = 1024;

}  // namespace

CXmlElementReader::~CXmlElementReader() { FreeXmlParser(); }

// Empty defaults, so a derived class overrides only the events it needs.
void CXmlElementReader::OnStartElement(const char *, const char **) {}
void CXmlElementReader::OnEndElement(const char *) {}
void CXmlElementReader::OnCharacterData(const char *, int) {}

void CXmlElementReader::FreeXmlParser() {
  if (m_parser) XML_ParserFree(m_parser);
  // Makes a repeated call harmless, as happens when a derived destructor has already freed the
  // parser.
  m_parser = nullptr;
}

void CXmlElementReader::StopXmlParser() {
  // XML_FALSE makes the stop final. XML_Parse then reports XML_ERROR_ABORTED, which ReadXmlFile
  // turns into "refused content".
  if (m_parser) XML_StopParser(m_parser, XML_FALSE);
}

BOOL CXmlElementReader::ReadXmlFile(const char *path, const char **reason, unsigned long *line) {
  *reason = "";
  *line = 0;
  FreeXmlParser();
  m_parser = XML_ParserCreate(nullptr);
  if (!m_parser) {
    *reason = "out of memory";
    return FALSE;
  }
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, onStart, onEnd);
  XML_SetCharacterDataHandler(m_parser, onText);
  XML_SetEntityDeclHandler(m_parser, onEntityDecl);
  bool notRegular = false;
  BAstream *s = path ? BAxmlOpenFile(path, &notRegular) : nullptr;
  if (!s) {
    *reason = notRegular ? "not a regular file" : "cannot be opened";
    FreeXmlParser();
    return FALSE;
  }
  BOOL ok = FALSE;
  char buf[kBlock];
  long total = 0;
  for (;;) {
    size_t n = s->read(buf, 1, sizeof buf, s);
    if (s->error(s)) {
      *reason = "read error";
      break;
    }
    total += static_cast<long>(n);
    // Checked before parsing, so the block that passes the limit never reaches the handlers.
    if (total > kMostFileBytes) {
      *reason = "file too large";
      break;
    }
    // The last call must be marked final, or expat could not report an unclosed element. A read of
    // 0 bytes also counts as the end, for a file whose length is an exact multiple of 1024.
    bool final = s->eof(s) != 0 || n == 0;
    if (XML_Parse(m_parser, buf, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      XML_Error code = XML_GetErrorCode(m_parser);
      *reason = code == XML_ERROR_ABORTED ? "refused content" : XML_ErrorString(code);
      break;
    }
    if (final) {
      ok = TRUE;
      break;
    }
  }
  *line = XML_GetCurrentLineNumber(m_parser);
  s->close(s);
  // Frees the parser only after the line number was read from it. The reason stays valid, since
  // expat's error strings are static.
  FreeXmlParser();
  return ok;
}

// The list alternates names and values and ends with a null, so i steps by 2. The returned value
// belongs to expat and must be copied to outlive the handler.
const char *XmlAttribute(const char **attributes, const char *name) {
  for (int i = 0; attributes && attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

BOOL IsTrueAttribute(const char **attributes, const char *name, BOOL defaultValue) {
  const char *v = XmlAttribute(attributes, name);
  if (!v) return defaultValue;
  // Any other value that is present, such as "yes" or an empty one, counts as false; the default
  // applies only to a missing attribute.
  return strcasecmp(v, "true") == 0 || std::strcmp(v, "1") == 0 || strcasecmp(v, "on") == 0;
}

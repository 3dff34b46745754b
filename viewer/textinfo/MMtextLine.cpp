#include "viewer/textinfo/MMtextLine.h"

bool CMMtextLine::SetText(const char *text) {
  m_source = text ? text : "";
  return true;
}

// One line of a text-information block. It keeps its source text; the
// variables in it ("$VarImageNumber$") are evaluated when drawn.
#pragma once

#include <string>

class CMMtextLine {
 public:
  CMMtextLine() = default;
  virtual ~CMMtextLine() = default;
  CMMtextLine(const CMMtextLine &) = default;
  CMMtextLine &operator=(const CMMtextLine &) = default;

  // A null text leaves an empty line; always succeeds.
  bool SetText(const char *text);
  const std::string &GetText() const { return m_source; }

 private:
  std::string m_source;
};

// The user's choices for a predefined text-information pair: which of its
// orientation letters, calliper and localizer blocks are shown and which of
// its elements appear in its lines. CMMtextInfoPredefChoices holds the
// dialog's list logic; CMMtextInfoPredefDialog shows it with a check list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CMMtextInfoConfigPair;
class CMMxmlConfig;
struct CMMxmlElement;

class CMMtextInfoPredefChoices {
 public:
  // Takes the switches and the element list of pair's file configuration;
  // false (nothing taken) without a pair, for a pair not made from the file
  // or when the file has no configuration of its name.
  bool Open(CMMtextInfoConfigPair *pair);
  // Writes the switches and marks back, rebuilds the pairs of that name and
  // saves the choices; false when not open.
  bool Confirm();

  // "  " and the configuration's name, after the dialog's own title.
  std::string GetTitleSuffix() const;
  bool ShowsCalliperChoice() const;
  bool ShowsLocalizerChoice() const;

  int GetEntryCount() const { return int(m_entries.size()); }
  const CMMxmlElement *GetEntry(int i) const;
  bool IsMarked(int i) const;
  void SetMarked(int i, bool marked);
  void MarkAll(bool marked);
  // Marked: the unmarked entries leave the list; unmarked: every hidden
  // entry comes back, unmarked, at the end.
  void SetOnlySelected(bool on);

  int32_t showOrientations = 1;
  int32_t showCalliper = 1;
  int32_t showLocalizer = 1;

 private:
  struct Entry {
    CMMxmlElement *element;
    bool marked;
  };
  CMMxmlConfig *m_config = nullptr;
  std::vector<Entry> m_entries;
  std::vector<CMMxmlElement *> m_hidden;
};

// Control ids of dialog 6495.
enum : UINT {
  IDD_MM_TEXTINFO_PREDEF = 6495,
  IDC_MM_PREDEF_ELEMENTS = 6500,
  IDC_MM_PREDEF_ONLY_SELECTED = 6506,
  IDC_MM_PREDEF_ORIENTATIONS = 6507,
  IDC_MM_PREDEF_CALLIPER = 6509,
  IDC_MM_PREDEF_LOCALIZER = 6697,
  IDC_MM_PREDEF_UNCHECK_ALL = 6512,
  IDC_MM_PREDEF_CHECK_ALL = 6513
};

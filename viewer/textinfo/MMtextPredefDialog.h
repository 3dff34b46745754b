// The user's choices for a predefined text-information pair: which of its
// orientation letters, calliper and localizer blocks are shown and which of
// its elements appear in its lines. CMMtextInfoPredefChoices holds the
// dialog's list logic; CMMtextInfoPredefDialog shows it with a check list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"
#include "viewer/model/MMresIds.h"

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

// The dialog over the choices: a check list of the elements and the three
// switches (hidden when the image part has no such block). The opener sets
// the pair before running it; OK applies, Cancel changes nothing.
class CMMtextInfoPredefDialog : public CDialog {
 public:
  explicit CMMtextInfoPredefDialog(CWnd *parent = nullptr);

  void SetPair(CMMtextInfoConfigPair *pair) { m_pair = pair; }
  CMMtextInfoPredefChoices &GetChoices() { return m_choices; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

 protected:
  void OnOnlySelected();
  void OnCheckAll();
  void OnUncheckAll();
  DECLARE_MESSAGE_MAP()

 private:
  // The list's marks into the choices, and the choices into the list.
  void readMarks();
  void fillList();

  CCheckListBox m_list;
  CMMtextInfoConfigPair *m_pair = nullptr;
  CMMtextInfoPredefChoices m_choices;
  bool m_open = false;
};

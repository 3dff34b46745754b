// The desktop settings: one process-wide, reference-counted object with what
// the study list reads from "Software\KORVENT\Selection Window" (list font,
// date format, header visibility, sort orders, search type, selection
// switch), the image lists of its icons and the mappings from a record's
// type and state to an icon and from status flags to a status image.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxgdi.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/controls/imagelist.h"

class SLdesktopSettings {
 public:
  enum { kIconWidth = 28, kIconHeight = 16, kIconCount = 34, kStatusWidth = 14 };
  enum : unsigned { IDB_SL_STATUS = 3043 };
  // Font sizes outside this range give the default size.
  enum { kDefaultFontSize = 8, kMaxFontSize = 72 };

  bool LoadIconImages();
  bool LoadStatusImages();
  bool LoadFont();
  bool LoadDateFormat();
  void LoadHeaderFlags();
  bool LoadOrders();
  bool LoadNewSelect();

  int GetSearchType();
  bool GetNewSelectA() const { return m_newSelectA; }
  bool GetColHeadDesktop() const { return m_colHeadDesktop; }
  bool GetStudyNewestFirst() const { return m_studyNewestFirst; }
  int32_t GetSeriesOrderInverse() const { return m_seriesOrderInverse; }
  const CString &GetDateFormat() const { return m_dateFormat; }
  HIMAGELIST GetIconImages() const { return m_iconImages; }
  HIMAGELIST GetStatusImages() const { return m_statusImages; }
  CFont *GetListFont() { return m_listFont.GetSafeHandle() ? &m_listFont : nullptr; }
  // The face and point size the font was made with.
  const CString &GetFontFace() const { return m_fontFace; }
  int GetFontSize() const { return m_fontSize; }

  // Image indices of the icon list; -1 for none.
  static int GetIcon(DBobject *record, bool open);
  static int GetBusyIcon(DBobject *record);
  static int GetFailedIcon(DBobject *record);
  static int GetPatientIcon(int sourceKind, bool open);
  static int GetStatusImage(uint32_t statusFlags);

 private:
  friend SLdesktopSettings *GetDesktopSettings();
  friend void ReleaseDesktopSettings(SLdesktopSettings *settings);
  SLdesktopSettings();
  virtual ~SLdesktopSettings();

  int32_t m_refCount = 0;
  bool m_newSelectA = true;
  HIMAGELIST m_iconImages = nullptr;
  HIMAGELIST m_statusImages = nullptr;
  CFont m_listFont;
  CString m_fontFace;
  int m_fontSize = 0;
  CString m_dateFormat;
  int m_searchType = -1;
  bool m_colHeadDesktop = true;
  bool m_studyNewestFirst = true;
  int32_t m_seriesOrderInverse = 0;
};

// The object, made by the first call; each call adds a reference.
SLdesktopSettings *GetDesktopSettings();
// One reference less; at zero the object is destroyed.
void ReleaseDesktopSettings(SLdesktopSettings *settings);

// Cuts text at every separator and at its end; each piece is copied (the
// caller frees them) into the next element until the array is full. count:
// in, the array's size; out, the pieces stored. False when a copy failed.
bool SLsplitText(const char *text, char separator, char **pieces, int *count);

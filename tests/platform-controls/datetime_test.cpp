// The date-time picker driven by injected input: its none check box, the
// change notice with its valid flag, field stepping that keeps a real date,
// the time style, and the class library's exchange of COleDateTime values.
#include "fixture.h"
#include "platform/mfc/afxdtctl.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// One change notice, copied out by value because the structure behind lParam is only good while
// the notice is being handled.
struct Change {
  DWORD flags;
  SYSTEMTIME st;
};

// Shared by the tests below: picker() creates the control and records its notices in changes, in
// order of arrival, so a test can compare both the count and the content after pump().
class DateTimeTest : public ControlTest {
 protected:
  HWND picker(DWORD style) {
    HWND h = child(DATETIMEPICK_CLASS, "", style | WS_TABSTOP, 10, 10, 160, 22, 31);
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      auto *n = reinterpret_cast<const NMDATETIMECHANGE *>(lp);
      // Only date changes from control 31 are recorded, yet the handler answers 0 to other
      // WM_NOTIFY messages too.
      if (n->nmhdr.code == DTN_DATETIMECHANGE && n->nmhdr.idFrom == 31)
        changes.push_back({n->dwFlags, n->st});
      handled = true;
      return 0;
    });
    pump();
    return h;
  }
  // Does no checking, so a test can build impossible dates on purpose. The weekday stays 0.
  static SYSTEMTIME date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(hh);
    st.wMinute = static_cast<WORD>(mm);
    st.wSecond = static_cast<WORD>(ss);
    return st;
  }
  static std::string text(const SYSTEMTIME &st) {
    // The weekday is part of the text, so each comparison also proves that the picker worked it
    // out: date() leaves it 0, while 2024-02-29 must read back as w4.
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d w%d", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wDayOfWeek);
    return b;
  }
  std::vector<Change> changes;
};

TEST_F(DateTimeTest, SetAndGetRefuseImpossibleValuesAndNoneWithoutTheCheckBox) {
  HWND plain = picker(0);
  SYSTEMTIME st = date(2024, 2, 29, 13, 5, 7);
  EXPECT_TRUE(DateTime_SetSystemtime(plain, GDT_VALID, &st));
  SYSTEMTIME got{};
  EXPECT_EQ(DateTime_GetSystemtime(plain, &got), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(text(got), "2024-02-29 13:05:07 w4");  // a Thursday
  struct {
    SYSTEMTIME st;
    const char *why;
  } refused[] = {{date(2023, 2, 29), "no 29 February"}, {date(2024, 13, 1), "month 13"},
                 {date(2024, 4, 31), "no 31 April"},    {date(1600, 1, 1), "before 1601"},
                 {date(2024, 1, 1, 24), "hour 24"},     {date(2024, 1, 1, 0, 60), "minute 60"}};
  for (auto &r : refused) {
    // Each refused value has one field out of range. The read after it shows that a refusal leaves
    // the earlier value whole.
    EXPECT_FALSE(DateTime_SetSystemtime(plain, GDT_VALID, &r.st)) << r.why;
    DateTime_GetSystemtime(plain, &got);
    EXPECT_EQ(text(got), "2024-02-29 13:05:07 w4") << r.why;
  }
  EXPECT_FALSE(DateTime_SetSystemtime(plain, GDT_NONE, nullptr));
  // A null buffer yields GDT_ERROR rather than a flag for the value.
  EXPECT_EQ(SendMessageA(plain, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
  HWND none = picker(DTS_SHOWNONE);
  EXPECT_TRUE(DateTime_SetSystemtime(none, GDT_NONE, nullptr));
  EXPECT_EQ(DateTime_GetSystemtime(none, &got), static_cast<DWORD>(GDT_NONE));
  EXPECT_TRUE(changes.empty());  // setting sends no notice
}

TEST_F(DateTimeTest, TheCheckBoxAndTheKeysSendTheChangeWithItsValidFlag) {
  HWND h = picker(DTS_SHOWNONE);
  SYSTEMTIME st = date(2024, 1, 31);
  DateTime_SetSystemtime(h, GDT_VALID, &st);
  click(15, 21);  // the check box: cleared
  pump();
  // ASSERT rather than EXPECT, since the next line indexes the vector and must not run when the
  // notice is absent.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].flags, static_cast<DWORD>(GDT_NONE));
  SYSTEMTIME got{};
  EXPECT_EQ(DateTime_GetSystemtime(h, &got), static_cast<DWORD>(GDT_NONE));
  key(VK_UP);  // no value: the fields do not step
  pump();
  EXPECT_EQ(changes.size(), 1u);
  key(VK_SPACE);  // checked again, the old value back
  pump();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].flags, static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(text(changes[1].st), "2024-01-31 00:00:00 w3");
  // Year, month, day: the month stepped from 31 January pulls the day back.
  key(VK_RIGHT);
  key(VK_UP);
  pump();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(text(changes[2].st), "2024-02-29 00:00:00 w4");
  key(VK_RIGHT);
  // February 2024 ends on the 29th, so one step up gives 1 and leaves the month alone.
  key(VK_UP);  // the day wraps within February
  key(VK_LEFT);
  key(VK_LEFT);
  // The day is already 1 here, so only the year and the weekday change.
  key(VK_DOWN);  // the year: 2023 has no 29 February
  pump();
  // Three earlier notices plus one for the day and one for the year; moving between fields sends
  // none.
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(text(changes[3].st), "2024-02-01 00:00:00 w4");
  EXPECT_EQ(text(changes[4].st), "2023-02-01 00:00:00 w3");
  DateTime_GetSystemtime(h, &got);
  EXPECT_EQ(text(got), text(changes[4].st));
  // Disabled: no input reaches it.
  EnableWindow(h, FALSE);
  // The same spot cleared the check box earlier; now the count must stay at 5.
  click(15, 21);
  pump();
  EXPECT_EQ(changes.size(), 5u);
}

TEST_F(DateTimeTest, TimeStyleStepsHoursMinutesAndSecondsWithWrapping) {
  HWND h = picker(DTS_TIMEFORMAT);
  SYSTEMTIME st = date(1899, 12, 30, 23, 59, 59);
  ASSERT_TRUE(DateTime_SetSystemtime(h, GDT_VALID, &st));
  SetFocus(h);
  // Left from the first field wraps round to the last.
  key(VK_LEFT);  // from hours to seconds
  // Seconds go from 59 to 0 without carrying, so the minute stays 59 until its own step down to
  // 58.
  key(VK_UP);
  key(VK_LEFT);
  key(VK_DOWN);
  pump();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(text(changes[0].st), "1899-12-30 23:59:00 w6");
  EXPECT_EQ(text(changes[1].st), "1899-12-30 23:58:00 w6");
  // Without this flag a dialog would take the arrow keys for moving between controls.
  EXPECT_EQ(SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST_F(DateTimeTest, ExchangeMapsNullAndInvalidValuesToNone) {
  HWND h = picker(DTS_SHOWNONE);
  CWnd dialog;
  dialog.Attach(parent);
  COleDateTime value(2007, 4, 10, 0, 0, 0);
  {
    // FALSE loads the variable into the control; TRUE, further down, saves the control into the
    // variable.
    CDataExchange load(&dialog, FALSE);
    DDX_DateTimeCtrl(&load, 31, value);
  }
  SYSTEMTIME got{};
  EXPECT_EQ(DateTime_GetSystemtime(h, &got), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(text(got), "2007-04-10 00:00:00 w2");
  COleDateTime invalid;
  invalid.SetStatus(COleDateTime::invalid);
  COleDateTime ancient(1200, 1, 1, 0, 0, 0);  // valid, but before the picker's range
  for (COleDateTime *v : {&invalid, &ancient}) {
    // Restores a real value before each load, so that GDT_NONE comes from this round and not the
    // one before.
    DateTime_SetSystemtime(h, GDT_VALID, &got);
    CDataExchange load(&dialog, FALSE);
    DDX_DateTimeCtrl(&load, 31, *v);
    EXPECT_EQ(DateTime_GetSystemtime(h, &got), static_cast<DWORD>(GDT_NONE));
  }
  // Starts as a real date while the picker still shows none from the loop, so a null status proves
  // that the save overwrote it.
  COleDateTime saved(2000, 1, 1, 0, 0, 0);
  {
    CDataExchange save(&dialog, TRUE);
    DDX_DateTimeCtrl(&save, 31, saved);
    EXPECT_FALSE(save.Failed());
  }
  EXPECT_EQ(saved.GetStatus(), COleDateTime::null);
  SYSTEMTIME st = date(2008, 3, 5);
  DateTime_SetSystemtime(h, GDT_VALID, &st);
  {
    CDataExchange save(&dialog, TRUE);
    DDX_DateTimeCtrl(&save, 31, saved);
  }
  EXPECT_EQ(saved, COleDateTime(2008, 3, 5, 0, 0, 0));
  CDateTimeCtrl ctl;
  ctl.Attach(h);
  COleDateTime back;
  EXPECT_TRUE(ctl.GetTime(back));
  EXPECT_EQ(back, saved);
  EXPECT_TRUE(ctl.SetTime(invalid));
  // GetTime succeeds for none as well; the status, not the return value, tells that there is no
  // date.
  EXPECT_TRUE(ctl.GetTime(back));
  EXPECT_EQ(back.GetStatus(), COleDateTime::null);
  // Both wrappers let go of windows they did not create, as a CWnd still attached when destroyed
  // would destroy its window too.
  ctl.Detach();
  dialog.Detach();
}

}  // namespace

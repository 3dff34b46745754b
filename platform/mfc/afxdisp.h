// Date and time values as days: COleDateTime counts days (with the time of
// day as the fraction) from midnight, 30 December 1899; COleDateTimeSpan is
// a length of time in days. Before day 0 the whole days count down while
// the fraction still counts forward in the day (-1.25 is 29 December 1899,
// 06:00). Years 100 to 9999 are valid; anything else makes the value
// invalid, and an invalid value formats as an empty text.
#pragma once

#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

typedef double DATE;

class COleDateTimeSpan;

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

  COleDateTime() = default;
  COleDateTime(DATE dt);  // invalid when out of range
  COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
  }
  static COleDateTime GetCurrentTime();

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  // 0 when the value is valid; an impossible date or time leaves it invalid.
  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
  int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
  int SetTime(int nHour, int nMin, int nSec) {
    return SetDateTime(1899, 12, 30, nHour, nMin, nSec);
  }

  // The parts, the time rounded to the nearest second; -1 when invalid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  int GetDayOfYear() const;  // 1 = 1 January

  operator DATE() const { return m_dt; }
  COleDateTime &operator=(DATE dt);
  bool operator==(const COleDateTime &o) const;
  bool operator!=(const COleDateTime &o) const { return !(*this == o); }
  bool operator<(const COleDateTime &o) const;
  bool operator>(const COleDateTime &o) const { return o < *this; }
  bool operator<=(const COleDateTime &o) const { return !(o < *this); }
  bool operator>=(const COleDateTime &o) const { return !(*this < o); }
  COleDateTime operator+(const COleDateTimeSpan &span) const;
  COleDateTime operator-(const COleDateTimeSpan &span) const;
  COleDateTime &operator+=(const COleDateTimeSpan &span) { return *this = *this + span; }
  COleDateTime &operator-=(const COleDateTimeSpan &span) { return *this = *this - span; }
  COleDateTimeSpan operator-(const COleDateTime &o) const;

  // strftime codes ("%d.%m.%Y %H:%M:%S"); the default is "%x %X" in the C
  // locale. Empty when invalid or null.
  CString Format(LPCTSTR lpszFormat = nullptr) const;
  // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]", "DD.MM.YYYY[ HH:MM[:SS]]" or
  // "HH:MM[:SS]" (blanks around allowed); FALSE and invalid for anything else.
  BOOL ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, DWORD lcid = 0);

 private:
  // Days since 30 December 1899 and seconds into the day; false when invalid.
  bool split(long long *days, int *seconds) const;
};

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  double m_span = 0;
  DateTimeSpanStatus m_status = valid;

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
  COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
  }
  void SetDateTimeSpan(long lDays, int nHours, int nMins, int nSecs);
  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24; }
  double GetTotalMinutes() const { return m_span * 24 * 60; }
  double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
  // The parts of the span rounded to the nearest second (signed like it).
  long GetDays() const;
  long GetHours() const;
  long GetMinutes() const;
  long GetSeconds() const;

  operator double() const { return m_span; }
  COleDateTimeSpan operator+(const COleDateTimeSpan &o) const;
  COleDateTimeSpan operator-(const COleDateTimeSpan &o) const;
  COleDateTimeSpan operator-() const;
  bool operator==(const COleDateTimeSpan &o) const { return m_span == o.m_span; }
  bool operator<(const COleDateTimeSpan &o) const { return m_span < o.m_span; }
  // "%D" days, "%H" hours, "%M" minutes, "%S" seconds (two digits but days),
  // "%%" a percent sign.
  CString Format(LPCTSTR lpszFormat) const;

 private:
  long long totalSeconds() const;
};

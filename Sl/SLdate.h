// Date and age texts of the study list: ages with their unit, record date and
// time texts ("DD-MON-YYYY", "hh:mm:ss") to date values and display texts.
#pragma once

#include "platform/mfc/afxdisp.h"
#include "platform/mfc/afxstr.h"
#include "Sl/SLresources.h"

// Age unit strings: plural days, weeks, months, years; then the singulars.
enum : unsigned {
  IDS_SL_AGE_DAYS = 3539,
  IDS_SL_AGE_WEEKS = 3540,
  IDS_SL_AGE_MONTHS = 3541,
  IDS_SL_AGE_YEARS = 3542,
  IDS_SL_AGE_DAY = 3543,
  IDS_SL_AGE_WEEK = 3544,
  IDS_SL_AGE_MONTH = 3545,
  IDS_SL_AGE_YEAR = 3546,
};

// The name of the date format that follows the user's locale.
extern const char SL_DEFAULT_DATE_FORMAT[];  // "DefaultDate"

// Parts of an age: the number and the unit's string id; false when the age
// has no text (an invalid value or a birth date after the date).
bool SLcomputeAge(const COleDateTime &date, const COleDateTime &birth, int *number,
                  unsigned *unitId);
// "%d " and the unit text; empty when the age has no text.
CString SLformatAge(const COleDateTime &date, const COleDateTime &birth);
CString SLformatAgeToday(const COleDateTime &birth);

// The date at 00:00:00; invalid when the text does not parse or the date does not exist.
COleDateTime SLparseDate(const char *dateText);
// The time on 30 December 1899; invalid when the text does not parse.
COleDateTime SLparseTime(const char *timeText);
// The date in a format of the date-format table ("DefaultDate": the locale's
// date, LC_TIME); empty when the date does not parse or formatting fails.
CString SLformatDateText(const char *dateText, const char *formatName);
// The record date text of a value; empty when invalid.
CString SLformatDateValue(const COleDateTime &value);
// 1 for one of the ten formats of the date-format table, else 0.
int SLisDateFormat(const char *text);
// Today's local date as a record date text (buffer of 12 bytes). 0.
int SLgetTodayDate(char *buffer);
// The local time as "hh:mm:ss" (buffer of 9 bytes). 1.
int SLgetCurrentTime(char *buffer);

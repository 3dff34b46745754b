// Record date and time texts: "DD-MON-YY" or "DD-MON-YYYY", "hh:mm:ss".
#pragma once

// 1..12 for an exact upper-case month abbreviation ("JAN" ...), else -1.
int OBgetMonthNumber(const char *text);
// 0 or -10200. Reads day, month and year (two-digit years: 50..99 are 19xx,
// 00..49 are 20xx); outputs are set to 0 first. The day is only tested
// against 1..31 here (stored texts are read as they are).
int OBparseDate(const char *text, int *day, int *month, int *year);
// 0 or -10200 for a day that the month of that year does not have (nothing
// written). Years 1950..2049 are written with two digits. buffer: 12 bytes.
int OBformatDate(int day, int month, int year, char *buffer);
// 0 or -10200. "hh:mm", "hh:mm:", "hh:mm:s" and "hh:mm:ss".
int OBparseTime(const char *text, int *hours, int *minutes, int *seconds);
// Days of a month of the Gregorian calendar (0 for a month outside 1..12).
int OBdaysInMonth(int month, int year);

/*
 * Checks that date, time and date-time values turn DICOM text into calendar fields and back into
 * text. Each table row feeds one string to Parse, then compares the returned flag, what the value
 * now holds and the result of Format, so a row covers both directions. Several spellings are
 * accepted, but Format writes one compact form without separators. Rejected text leaves a value
 * that formats as an empty string.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dicom/DCODdateValue.h"

namespace {

TEST(DCODdate, DateParseAndFormat) {
  struct Case {
    const char *text;
    bool ok;
    int y, m, d;
  } cases[] = {
      {"19991231", true, 1999, 12, 31},
      {"1999.12.31", true, 1999, 12, 31},  // ACR-NEMA style
      {"991231", true, 1999, 12, 31},      // two-digit year
      {"", false, 0, 0, 0},
      {"1999123", false, 0, 0, 0},
      {"19991331", false, 0, 0, 0},  // month 13
      {"1999AB31", false, 0, 0, 0},
  };
  // All three accepted spellings end as 19991231, with 991231 placed in the 1900s; a rejected row
  // must read 0, 0, 0 instead of the starting 2000-01-02.
  for (const auto &c : cases) {
    DCODdateValue v(2000, 1, 2);  // parsing clears what was there
    EXPECT_EQ(v.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(v.GetDate().GetYear(), c.y) << c.text;
    EXPECT_EQ(v.GetDate().GetMonth(), c.m) << c.text;
    EXPECT_EQ(v.GetDate().GetDay(), c.d) << c.text;
    EXPECT_EQ(v.Format(), c.ok ? "19991231" : "") << c.text;
  }
  DCODdateValue v;
  EXPECT_EQ(v.GetVR(), 4);
  EXPECT_FALSE(v.Parse(nullptr));
  EXPECT_EQ(v.Format(), "");
  EXPECT_EQ(DCODdateValue(BAdate(2005, 3, 7)).Format(), "20050307");
}

TEST(DCODdate, TimeParseAndFormat) {
  struct Case {
    const char *text;
    bool ok;
    int h, m, s, ms;
    // The expected text has its own column because a fraction changes it: .25 is held as 250 ms
    // and written as .250 plus three spaces, filling six places, while .123456 reads as 123 ms yet
    // comes back with all six digits.
    const char *out;
  } cases[] = {
      {"10:15:30", true, 10, 15, 30, 0, "101530"},
      {"101530", true, 10, 15, 30, 0, "101530"},
      {"101530.25", true, 10, 15, 30, 250, "101530.250   "},
      {"101530.123456", true, 10, 15, 30, 123, "101530.123456"},
      {"10:15:30.5", true, 10, 15, 30, 500, "101530.500   "},
      {"1015", true, 10, 15, 0, 0, "101500"},  // hours and minutes only
      {"10", true, 10, 0, 0, 0, "100000"},
      {"10:15", true, 10, 15, 0, 0, "101500"},
      {"", false, -1, -1, 0, 0, ""},
      {"256000", false, -1, -1, 0, 0, ""},  // hour 25
      {"10153", false, -1, -1, 0, 0, ""},
      {"1015x0", false, -1, -1, 0, 0, ""},
  };
  for (const auto &c : cases) {
    DCODtimeValue v;
    EXPECT_EQ(v.Parse(c.text), c.ok) << c.text;
    // After rejected text the hour and minute read -1 but the second and millisecond read 0, so
    // only the first two tell a missing time from midnight.
    EXPECT_EQ(v.GetTime().GetHour(), c.h) << c.text;
    EXPECT_EQ(v.GetTime().GetMinute(), c.m) << c.text;
    EXPECT_EQ(v.GetTime().GetSecond(), c.s) << c.text;
    EXPECT_EQ(v.GetTime().GetMilliseconds(), c.ms) << c.text;
    EXPECT_EQ(v.Format(), c.out) << c.text;
  }
  EXPECT_EQ(DCODtimeValue().GetVR(), 21);
  EXPECT_FALSE(DCODtimeValue().Parse(nullptr));
}

TEST(DCODdate, DateTimeParseAndFormat) {
  struct Case {
    const char *text;
    bool ok;
    const char *out;
  } cases[] = {
      {"20050307101530", true, "20050307101530"},
      {"20050307101530.123456", true, "20050307101530.123456"},
      {"20050307101530+0100", true, "20050307101530"},  // offset not read as a fraction
      {"20050307101530.5-0500", true, "20050307101530.500   "},
      {"200503071015", true, "20050307101500"},
      {"20050307", false, ""},  // no time of day
      {"2005030710153", false, ""},
      {"20051307101530", false, ""},
      {"", false, ""},
  };
  for (const auto &c : cases) {
    DCODdateTimeValue v;
    EXPECT_EQ(v.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(v.Format(), c.out) << c.text;
    EXPECT_EQ(v.GetDateTime().IsValid(), c.ok) << c.text;
  }
  DCODdateTimeValue v;
  ASSERT_TRUE(v.Parse("20050307101530"));
  EXPECT_EQ(v.GetDateTime().GetYear(), 2005);
  EXPECT_EQ(v.GetDateTime().GetDay(), 7);
  EXPECT_EQ(v.GetDateTime().GetHour(), 10);
  EXPECT_EQ(v.GetDateTime().GetSecond(), 30);
  EXPECT_EQ(v.GetVR(), 27);
  // A null pointer fails without clearing v: the value built from it below still formats as
  // 20050307101530.
  EXPECT_FALSE(v.Parse(nullptr));

  // Through the base class, as the structured content holds them.
  std::unique_ptr<DCODvalue> values[] = {
      std::make_unique<DCODdateValue>(1999, 12, 31),
      std::make_unique<DCODdateTimeValue>(v.GetDateTime()),
  };
  EXPECT_EQ(values[0]->Format(), "19991231");
  EXPECT_EQ(values[1]->Format(), "20050307101530");
}

}  // namespace

// Date and age texts, checked against Python's datetime over a grid of
// dates (month ends, leap days, the two-digit year pivot).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Sl/SLdate.h"
#include "Sl/SLrecords.h"

namespace {

bool havePython() { return access("/usr/bin/python3", X_OK) == 0; }

// Runs a Python program with the given input lines; its output lines.
std::vector<std::string> runPython(const std::string &program,
                                   const std::vector<std::string> &input) {
  // mkdtemp writes the unique name over the six X's in place, so this has to be a writable array
  // and not a pointer to a literal.
  char dir[] = "/tmp/qyslXXXXXX";
  std::vector<std::string> out;
  // An empty result stands for failure here; the callers compare its size with that of their
  // non-empty input and stop there.
  if (!mkdtemp(dir)) return out;
  std::string in = std::string(dir) + "/in.txt", py = std::string(dir) + "/p.py";
  {
    // The inner block closes this stream before the command starts; otherwise lines still in its
    // buffer would be missing from Python's input.
    std::ofstream f(in);
    for (const std::string &l : input) f << l << "\n";
    std::ofstream(py) << program;
  }
  std::string cmd = "/usr/bin/python3 " + py + " < " + in;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    // A line longer than 511 characters would come back as two entries and upset the row count;
    // the rows of both programs are far shorter.
    char line[512];
    while (fgets(line, sizeof line, p)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      out.push_back(s);
    }
    pclose(p);
  }
  // rmdir removes only an empty directory, so both files go first.
  unlink(in.c_str());
  unlink(py.c_str());
  rmdir(dir);
  return out;
}

// Prints both dates, the number, the string id of its unit and the date as YYYYMMDD. Up to 28 days
// count as days, then whole weeks below six full months, whole months below 24, and years from
// there. A month counts only once its day is reached: 2000-02-29 plus 366 days is 2001-03-01, so
// 12 + 1 - 1 = 12 months, id 3541. The ids from 3543 serve numbers up to 1, which only the day
// branch can give, since the others start at 4 weeks, 6 months and 2 years.
const char kAgeOracle[] = R"PY(
import sys, datetime
MON = ["JAN","FEB","MAR","APR","MAY","JUN","JUL","AUG","SEP","OCT","NOV","DEC"]
def text(d): return "%02d-%s-%04d" % (d.day, MON[d.month - 1], d.year)
for line in sys.stdin:
    b, off = line.split()
    birth = datetime.date.fromisoformat(b)
    date = birth + datetime.timedelta(days=int(off))
    months = 12 * (date.year - birth.year) + (date.month - birth.month) - (1 if date.day < birth.day else 0)
    days = (date - birth).days
    if days <= 28: n, unit = days, 0
    elif months < 6: n, unit = days // 7, 1
    elif months < 24: n, unit = months, 2
    else: n, unit = months // 12, 3
    unit = 3539 + unit + (4 if n <= 1 else 0)
    print(text(birth), text(date), n, unit, date.strftime("%Y%m%d"))
)PY";

// Years 50 to 99 belong to the 1900s and 00 to 49 to the 2000s. The plain test by four finds the
// leap years because 2000, the only century year in that range, is one. So 0 gives 29-FEB-00 and
// 20000229, and 50 gives 28-FEB-50 and 19500228.
const char kPivotOracle[] = R"PY(
import sys, datetime
MON = ["JAN","FEB","MAR","APR","MAY","JUN","JUL","AUG","SEP","OCT","NOV","DEC"]
for line in sys.stdin:
    yy = int(line)
    year = 1900 + yy if yy >= 50 else 2000 + yy
    d = datetime.date(year, 2, 28 if year % 4 else 29)
    print("%02d-FEB-%02d" % (d.day, yy), d.strftime("%Y%m%d"))
)PY";

}  // namespace

TEST(Dates, AgesAndDicomDatesAgainstPython) {
  if (!havePython()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const char *births[] = {"2000-02-29", "2001-02-28", "2004-01-31", "2007-04-10", "1999-12-31",
                          "2003-03-31", "1949-12-31", "1950-01-01", "2012-08-30", "1900-03-01"};
  // The offsets sit on both sides of the changes of unit: 28 and 29 days, 180 to 184 around six
  // months, 729 to 731 around two years.
  const int offsets[] = {0,   1,   2,   27,   28,   29,   30,   31,    58,    59,   60,
                         150, 180, 181, 182,  183,  184,  300,  364,   365,   366,  700,
                         729, 730, 731, 1000, 1460, 1461, 3650, 10000, 18262, 36524};
  std::vector<std::string> input;
  for (const char *b : births)
    for (int o : offsets) input.push_back(std::string(b) + " " + std::to_string(o));
  std::vector<std::string> expected = runPython(kAgeOracle, input);
  // Without this check a Python run that printed nothing would leave the loop below empty and the
  // test green.
  ASSERT_EQ(expected.size(), input.size());
  SLloadString(0);  // the library, once
  for (const std::string &row : expected) {
    std::istringstream in(row);
    std::string birth, date, dicom;
    int n;
    unsigned unit;
    in >> birth >> date >> n >> unit >> dicom;
    COleDateTime b = SLparseDate(birth.c_str()), d = SLparseDate(date.c_str());
    ASSERT_EQ(b.GetStatus(), COleDateTime::valid) << birth;
    ASSERT_EQ(d.GetStatus(), COleDateTime::valid) << date;
    // Neither start value can equal an expected one, so an output left unwritten shows up as a
    // mismatch.
    int gotN = -1;
    unsigned gotUnit = 0;
    ASSERT_TRUE(SLcomputeAge(d, b, &gotN, &gotUnit)) << row;
    EXPECT_EQ(gotN, n) << row;
    EXPECT_EQ(gotUnit, unit) << row;
    EXPECT_EQ(std::string(SLformatAge(d, b)),
              std::to_string(n) + " " + std::string(SLloadString(unit)))
        << row;
    EXPECT_EQ(std::string(SLformatDicomDate(date.c_str())), dicom) << row;
    // Formatting must be stable: the text, parsed and formatted again, comes out the same, whether
    // its year has two digits or four.
    EXPECT_EQ(std::string(SLformatDateValue(d)),
              std::string(SLformatDateValue(SLparseDate(SLformatDateValue(d)))));
    // The age the other way round has no text.
    if (b != d) {
      // Offset 0 is left out because equal dates have an age in either order, "0 day".
      EXPECT_EQ(std::string(SLformatAge(b, d)), "") << row;
    }
  }
}

TEST(Dates, TwoDigitYearPivotAgainstPython) {
  if (!havePython()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  std::vector<std::string> input;
  for (int yy = 0; yy < 100; ++yy) input.push_back(std::to_string(yy));
  std::vector<std::string> expected = runPython(kPivotOracle, input);
  ASSERT_EQ(expected.size(), input.size());
  for (const std::string &row : expected) {
    std::istringstream in(row);
    std::string text, dicom;
    in >> text >> dicom;
    EXPECT_EQ(std::string(SLformatDicomDate(text.c_str())), dicom) << text;
  }
}

TEST(Dates, EdgeCases) {
  SLloadString(0);
  // Every age below counts from this day. 08-MAY-2007 is day 28 and still in days, while 09-MAY is
  // day 29 and gives 29 / 7 = 4 weeks. 09-OCT-2007 is day 182, one day short of six months, hence
  // 26 weeks. 05-MAR-2008 has not reached the 10th, so 11 months become 10.
  COleDateTime birth = SLparseDate("10-APR-2007");
  struct Row {
    const char *date;
    const char *expect;
  } rows[] = {
      {"05-MAR-2008", "10 months"}, {"08-MAY-2007", "28 days"},
      {"09-MAY-2007", "4 weeks"},   {"11-APR-2007", "1 day"},
      {"10-APR-2007", "0 day"},     {"09-OCT-2007", "26 weeks"},  // 5 months 29 days
      {"10-MAR-2009", "23 months"}, {"10-APR-2009", "2 years"},
      {"09-APR-2007", ""},
  };
  for (const Row &r : rows)
    EXPECT_EQ(std::string(SLformatAge(SLparseDate(r.date), birth)), r.expect) << r.date;
  EXPECT_EQ(std::string(SLformatAge(SLparseDate("bad"), birth)), "");

  // The refused texts cover days the calendar lacks, an empty text, a year before the accepted
  // range and a character left over after a complete date.
  struct Parse {
    const char *text;
    bool valid;
  } dates[] = {{"29-FEB-2000", true},  {"29-FEB-2001", false}, {"31-APR-2001", false},
               {"01-JAN-50", true},    {"1-jan-2000", false},  {"", false},
               {"01-JAN-1499", false}, {"01-JAN-2000x", false}};
  for (const Parse &p : dates)
    EXPECT_EQ(SLparseDate(p.text).GetStatus() == COleDateTime::valid, p.valid) << p.text;
  // The three numbers count only in valid rows; the loop skips them for the others.
  struct Time {
    const char *text;
    bool valid;
    int h, m, s;
  } times[] = {
      {"10:20", true, 10, 20, 0}, {"10:20:30", true, 10, 20, 30}, {"23:59:59", true, 23, 59, 59},
      {"24:00", false, 0, 0, 0},  {"10", false, 0, 0, 0},         {"10-20", false, 0, 0, 0},
      {"", false, 0, 0, 0}};
  for (const Time &t : times) {
    COleDateTime v = SLparseTime(t.text);
    ASSERT_EQ(v.GetStatus() == COleDateTime::valid, t.valid) << t.text;
    if (!t.valid) continue;
    // A time without a date lies on day zero of COleDateTime, 30 December 1899.
    EXPECT_EQ(v.GetYear(), 1899);
    EXPECT_EQ(v.GetMonth(), 12);
    EXPECT_EQ(v.GetDay(), 30);
    EXPECT_EQ(v.GetHour(), t.h);
    EXPECT_EQ(v.GetMinute(), t.m);
    EXPECT_EQ(v.GetSecond(), t.s);
  }

  EXPECT_EQ(std::string(SLformatDicomDate("not a date")), "");
  EXPECT_EQ(std::string(SLformatDicomDate(nullptr)), "");
  EXPECT_EQ(std::string(SLformatDateText("05-MAR-2008", "%Y-%m-%d")), "2008-03-05");
  EXPECT_EQ(std::string(SLformatDateText("05-MAR-2008", "%d.%m.%Y")), "05.03.2008");
  EXPECT_EQ(std::string(SLformatDateText("bad", "%Y-%m-%d")), "");
  EXPECT_EQ(std::string(SLformatDateText("bad", "DefaultDate")), "");
  EXPECT_EQ(std::string(SLformatDateValue(SLparseDate("bad"))), "");
  EXPECT_EQ(std::string(SLformatDateValue(SLparseDate("05-MAR-2008"))), "05-MAR-08");
  // Two digits are used only where they read back as the same year: "58" would return as 1958, so
  // 2058 keeps all four.
  EXPECT_EQ(std::string(SLformatDateValue(SLparseDate("05-MAR-2058"))), "05-MAR-2058");
  EXPECT_EQ(SLisDateFormat("DefaultDate"), 1);
  EXPECT_EQ(SLisDateFormat("%Y-%m-%d"), 1);
  EXPECT_EQ(SLisDateFormat("yyyy-mm-dd"), 0);
  EXPECT_EQ(SLisDateFormat(nullptr), 0);
  // Room for a text like 05-MAR-2008 and one like 10:20:30, each with its terminating NUL.
  char today[12], now[9];
  EXPECT_EQ(SLgetTodayDate(today), 0);
  EXPECT_EQ(SLparseDate(today).GetStatus(), COleDateTime::valid) << today;
  EXPECT_EQ(SLgetCurrentTime(now), 1);
  EXPECT_EQ(SLparseTime(now).GetStatus(), COleDateTime::valid) << now;
}

// "DefaultDate" follows LC_TIME (the C locale's date is "mm/dd/yy"), always
// with four-digit years.
TEST(Dates, DefaultDateFollowsTheLocale) {
  const char *saved = getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards the pointer
  // itself is only tested for null.
  std::string keep = saved ? saved : "";
  // LC_ALL overrides LC_TIME, so setting it settles the date format whatever the environment
  // holds. The checks that follow are EXPECT, so a failed one still reaches the restore.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(std::string(SLformatDateText("05-MAR-2008", "DefaultDate")), "03/05/2008");
  EXPECT_EQ(std::string(SLformatDateText("01-JAN-1926", "DefaultDate")), "01/01/1926");
  // A variable that was not set is removed again, since an empty value is not the same as none.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

#include "dicom/DCODdateValue.h"

#include <string.h>

#include <string>

namespace {

const char *const kDateFormat = "YYYYMMDD";
const char *const kTimeFormat = "hhmmss.ffffff";
const char *const kDateTimeFormat = "YYYYMMDDhhmmss.ffffff";

// Time format for a TM text. Hours alone and hours with minutes are valid
// DICOM times; the full pictures would refuse them.
const char *timeFormat(const char *text) {
  const bool colon = strchr(text, ':') != nullptr;
  switch (strlen(text)) {
    case 2:
      return "hh";
    case 4:
      return colon ? "hh:mm:ss.ffffff" : "hhmm";
    case 5:
      return colon ? "hh:mm" : "hhmmss.ffffff";
    default:
      return colon ? "hh:mm:ss.ffffff" : kTimeFormat;
  }
}

// Length of a DT text without its UTC offset ("&ZZXX": a sign and four digits
// after the year); read as a fraction it would give a wrong time.
size_t withoutOffset(const char *text) {
  size_t len = strlen(text);
  if (len >= 4 + 5) {
    const char *z = text + len - 5;
    if ((z[0] == '+' || z[0] == '-') && strspn(z + 1, "0123456789") == 4) return len - 5;
  }
  return len;
}

}  // namespace

DCODdateValue::DCODdateValue() : DCODvalue(4) {}
DCODdateValue::DCODdateValue(int32_t year, int32_t month, int32_t day)
    : DCODvalue(4), date(year, month, day) {}
DCODdateValue::DCODdateValue(const BAdate &d) : DCODvalue(4), date(d) {}
DCODdateValue::~DCODdateValue() = default;

bool DCODdateValue::Parse(const char *text) {
  if (!text) return false;
  return date.Parse(text, strchr(text, '.') ? "YYYY.MM.DD" : kDateFormat);
}

std::string DCODdateValue::Format() const { return date.Format(kDateFormat); }

DCODtimeValue::DCODtimeValue() : DCODvalue(21) {}
DCODtimeValue::DCODtimeValue(const BAtime &t) : DCODvalue(21), time(t) {}
DCODtimeValue::~DCODtimeValue() = default;

bool DCODtimeValue::Parse(const char *text) {
  if (!text) return false;
  return time.Parse(text, timeFormat(text));
}

std::string DCODtimeValue::Format() const { return time.Format(kTimeFormat); }

DCODdateTimeValue::DCODdateTimeValue() : DCODvalue(27) {}
DCODdateTimeValue::DCODdateTimeValue(const BAdateTime &dt) : DCODvalue(27), dateTime(dt) {}
DCODdateTimeValue::~DCODdateTimeValue() = default;

bool DCODdateTimeValue::Parse(const char *text) {
  if (!text) return false;
  std::string t(text, withoutOffset(text));
  dateTime.Clear();
  if (t.size() <= 8) return dateTime.ParseWithFormat(t.c_str(), kDateTimeFormat);
  // Date and time parsed apart, so that the time may stop at hours or minutes.
  std::string day = t.substr(0, 8);
  std::string tm = t.substr(8);
  if (dateTime.BAdate::ParseWithFormat(day.c_str(), kDateFormat) &&
      dateTime.BAtime::ParseWithFormat(tm.c_str(), timeFormat(tm.c_str())))
    return true;
  dateTime.Clear();
  return false;
}

std::string DCODdateTimeValue::Format() const { return dateTime.Format(kDateTimeFormat); }

// DICOM DA, TM and DT value objects over the base library's date and time values.
#pragma once

#include <stdint.h>

#include "base/BAdate.h"
#include "dicom/DCODvalue.h"

// DA: parses "YYYYMMDD" and the ACR-NEMA "YYYY.MM.DD"; formats "YYYYMMDD".
class DCODdateValue : public DCODvalue {
 public:
  DCODdateValue();
  DCODdateValue(int32_t year, int32_t month, int32_t day);
  explicit DCODdateValue(const BAdate &date);
  ~DCODdateValue() override;

  bool Parse(const char *text) override;
  std::string Format() const override;
  const BAdate &GetDate() const { return date; }

 private:
  BAdate date;
};

// TM: parses "hhmmss.ffffff" (also "hh" and "hhmm") and the ACR-NEMA
// "hh:mm:ss.ffffff"; formats "hhmmss.ffffff".
class DCODtimeValue : public DCODvalue {
 public:
  DCODtimeValue();
  explicit DCODtimeValue(const BAtime &time);
  ~DCODtimeValue() override;

  bool Parse(const char *text) override;
  std::string Format() const override;
  const BAtime &GetTime() const { return time; }

 private:
  BAtime time;
};

// DT: parses and formats "YYYYMMDDhhmmss.ffffff"; a trailing UTC offset
// ("+hhmm" or "-hhmm") is not kept.
class DCODdateTimeValue : public DCODvalue {
 public:
  DCODdateTimeValue();
  explicit DCODdateTimeValue(const BAdateTime &dateTime);
  ~DCODdateTimeValue() override;

  bool Parse(const char *text) override;
  std::string Format() const override;
  const BAdateTime &GetDateTime() const { return dateTime; }

 private:
  BAdateTime dateTime;
};

// Calendar date, time of day with a sub-second fraction, and both together,
// parsed and printed through picture formats (YYYY, RR, MM, MON, DD; hh, mm,
// ss, ff...).
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>

class BAdate {
 public:
  BAdate();
  BAdate(int32_t year, int32_t month, int32_t day);
  BAdate(const BAdate &other);
  BAdate(const char *text, const char *format);
  BAdate &operator=(const BAdate &other);
  virtual ~BAdate();

  virtual void Assign(const BAdate &other);
  virtual bool IsValid() const;
  virtual void Clear();
  // Each setter stores its field and returns true when it is in range;
  // otherwise the whole date is cleared and false returned.
  virtual bool SetDay(int32_t day);
  virtual int32_t GetDay() const;
  virtual bool SetMonth(int32_t month);
  virtual int32_t GetMonth() const;
  virtual bool SetYear(int32_t year);
  virtual int32_t GetYear() const;
  // Also fails, clearing the date, for a day its month does not have in
  // that year (Gregorian calendar).
  virtual bool Set(int32_t year, int32_t month, int32_t day);
  virtual bool SetFromTime(time_t t);
  // Clears, then ParseWithFormat. A null format is "YYYYMMDD". A year
  // written with two digits is 2000..2049 below 50, else 1900..1999; a
  // longer one is taken as written ("0001" is year 1).
  virtual bool Parse(const char *text, const char *format = nullptr);
  // Empty for an invalid date. A null format is "YYYYMMDD".
  virtual std::string Format(const char *format = nullptr) const;
  virtual bool ParseWithFormat(const char *text, const char *format = nullptr);

 protected:
  int32_t day;    // 1..31, 0 unset
  int32_t month;  // 1..12, 0 unset
  int32_t year;   // 1..9999, 0 unset
};

// Fraction units.
enum { BA_FRACTION_MILLI = 0, BA_FRACTION_MICRO = 1, BA_FRACTION_NANO = 2 };

class BAtime {
 public:
  BAtime();
  BAtime(const BAtime &other);
  BAtime(const char *text, const char *format);
  BAtime &operator=(const BAtime &other);
  virtual ~BAtime();

  virtual void Assign(const BAtime &other);
  virtual bool IsValid() const;
  virtual void Clear();
  virtual bool SetHour(int32_t hour);
  virtual int32_t GetHour() const;
  virtual bool SetMinute(int32_t minute);
  virtual int32_t GetMinute() const;
  virtual bool SetSecond(int32_t second);
  virtual int32_t GetSecond() const;
  virtual bool SetFraction(int32_t value, int32_t unit);
  virtual int32_t GetFraction() const;
  virtual bool SetMilliseconds(int32_t value);
  virtual int32_t GetMilliseconds() const;
  virtual bool SetMicroseconds(int32_t value);
  virtual int32_t GetMicroseconds() const;
  virtual bool SetNanoseconds(int32_t value);
  virtual int32_t GetNanoseconds() const;
  virtual bool Set(int32_t hour, int32_t minute, int32_t second, int32_t fraction,
                   int32_t unit);
  virtual bool SetFromTime(time_t t);
  // Clears, then ParseWithFormat. A null format is "hhmmss".
  virtual bool Parse(const char *text, const char *format = nullptr);
  // Empty for an invalid time. A null format is "hhmmss".
  virtual std::string Format(const char *format = nullptr) const;
  virtual bool ParseWithFormat(const char *text, const char *format = nullptr);

  int32_t GetFractionUnit() const { return fractionUnit; }

 protected:
  int32_t hour;          // 0..23, -1 unset
  int32_t minute;        // 0..59, -1 unset
  int32_t second;        // 0..59
  int32_t fraction;
  int32_t fractionUnit;  // BA_FRACTION_*
};

// Date part first, time part after it. IsValid, Clear and Format act on the
// whole value whichever base they are called through.
class BAdateTime : public BAdate, public BAtime {
 public:
  BAdateTime();
  BAdateTime(const BAdateTime &other);
  BAdateTime(const char *text, const char *format);
  BAdateTime &operator=(const BAdateTime &other);
  ~BAdateTime() override;

  bool IsValid() const override;
  void Clear() override;
  // A null format is "YYYYMMDDhhmmss".
  std::string Format(const char *format = nullptr) const override;
  // The parts' own Assign and Set stay reachable.
  using BAdate::Assign;
  using BAtime::Assign;
  using BAdate::Set;
  using BAtime::Set;
  virtual void Assign(const BAdateTime &other);
  virtual bool Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second, int32_t fraction, int32_t unit);
  bool SetFromTime(time_t t) override;
  bool Parse(const char *text, const char *format = nullptr) override;
  bool ParseWithFormat(const char *text, const char *format = nullptr) override;
};

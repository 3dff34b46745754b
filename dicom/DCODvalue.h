// Abstract base of the small DICOM value objects (DA, TM, DT, PN).
#pragma once

#include <stdint.h>

#include <string>

class DCODvalue {
 public:
  explicit DCODvalue(int32_t vr) : vr(vr) {}
  virtual ~DCODvalue();
  // The VR code of the dictionary (4 DA, 15 PN, 21 TM, 27 DT).
  virtual int32_t GetVR() const;
  // True when the text was understood.
  virtual bool Parse(const char *text) = 0;
  // The DICOM text; empty for an invalid value.
  virtual std::string Format() const = 0;

 protected:
  int32_t vr;
};

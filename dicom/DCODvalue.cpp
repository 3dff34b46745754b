/*
 * Anchors the value base class and returns its stored VR code.
 */
#include "dicom/DCODvalue.h"

DCODvalue::~DCODvalue() = default;

int32_t DCODvalue::GetVR() const { return vr; }

// Record-specific special codes of the field tables and the hooks that serve
// them (internal to the objects module).
#pragma once

#include "objects/OBaccess.h"

enum OBrecordSpecial : uint16_t {
  // Key parts also given to the record's sub-record (equipment, frame of reference).
  OB_SP_KEYPART = OB_SP_RECORD,
  // VOI LUT window rows (36.2, 36.3, 36.4).
  OB_SP_VOI_ROWS,
  // NM owned buffer (43.8).
  OB_SP_NM_BUFFER,
  // Acquisition protocol.
  OB_SP_ACQ_POSITION,   // 41.34, 41.35, 41.37, 41.53
  OB_SP_ACQ_ELEMENT,    // 41.38 ... 41.45, 41.47, 41.49, 41.54
  OB_SP_ACQ_CAMERA,     // 44.x given to the camera protocol
  // Camera protocol.
  OB_SP_CAM_POSITION,   // 41.35, 44.9
  OB_SP_CAM_ELEMENT,    // 41.39, 41.40, 44.10, 44.11
  // Equipment.
  OB_SP_EQUIP_ROWS,     // 24.10, 24.12, 24.13
  OB_SP_EQUIP_SC,       // 25.x given to the secondary-capture sub-record
  // Secondary-capture equipment.
  OB_SP_EQUIPSC_MODALITY,  // 22.0
  OB_SP_EQUIPSC_ROWS,      // 25.6
  // Frame of reference: 27.x given to the ultrasound frame.
  OB_SP_FRAME_US,
  // Interpretation status (48.5).
  OB_SP_INTERP_STATUS,
};

int OBlutSpecial(OBcall &call, const OBfieldSpec &field, OBvalue value);
int OBmodalitySpecial(OBcall &call, const OBfieldSpec &field, OBvalue value);
int OBprotocolSpecial(OBcall &call, const OBfieldSpec &field, OBvalue value);
int OBdocumentSpecial(OBcall &call, const OBfieldSpec &field, OBvalue value);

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
  // Hub records.
  OB_SP_FORWARD,           // given to the parent or sub-record that holds the field
  OB_SP_SKIP,              // taken and ignored (image modality fields of other modalities)
  OB_SP_IMAGE_MODALITY,    // given to the image's modality sub-record (aux: its modality)
  OB_SP_IMAGE_KEYPART,     // 1.7, 1.9, 1.10 also given to the modality sub-record
  OB_SP_IMAGE_SPACING,     // 28.12, 28.13 under the HP SONOS rules
  OB_SP_AT_LEAST_ONE,      // 28.42, 28.44 read as 1 when not positive
  OB_SP_FILE_STATE,        // 3.8, 3.9
  OB_SP_LUT_LIST,          // 36.5, 36.6, 37.1, 37.2
  OB_SP_MODALITY,          // 22.0 of series and study: text and two-character code
  OB_SP_KEY_REF,           // 6.0, 6.2: a reference as a key text
  OB_SP_HUB_ROWS,          // multiple-value rows of series, study and patient
  OB_SP_SERIES_SIZE,       // 22.4, 22.5, 22.6
  OB_SP_SERIES_WIDTH,      // 22.44, 22.45
  OB_SP_SERIES_FRAMES,     // 28.42 of a series
  OB_SP_SERIES_INDEX,      // 22.48
  OB_SP_SERIES_ENTRY,      // 22.49
  OB_SP_STUDY_ACCESSION,   // 21.4
  OB_SP_STUDY_WEIGHT,      // 2.1, 21.52, 21.53
  OB_SP_STUDY_SIZE,        // 21.54
  OB_SP_STUDY_STATUS,      // 21.35
  OB_SP_STUDY_PRIORITY,    // 21.36
  OB_SP_STUDY_AGE,         // 21.47
  OB_SP_PATIENT_SEX,       // 20.9
  OB_SP_PATIENT_ADDRESS,   // 20.12
  OB_SP_PATIENT_PREGNANCY, // 20.21
};

int OBlutSpecial(OBcall &call, const OBfieldDef &field, OBvalue value);
int OBmodalitySpecial(OBcall &call, const OBfieldDef &field, OBvalue value);
int OBprotocolSpecial(OBcall &call, const OBfieldDef &field, OBvalue value);
int OBdocumentSpecial(OBcall &call, const OBfieldDef &field, OBvalue value);
int OBhubSpecial(OBcall &call, const OBfieldDef &field, OBvalue value);
const OBfieldDef *OBimageRoute(OBcall &call, int32_t id);

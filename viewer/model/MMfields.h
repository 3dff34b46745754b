// Field ids of the OB records that the viewer's series model reads, by the
// catalogue's names (group * 2048 + index), beside the study list's.
#pragma once

#include "Sl/SLfields.h"

constexpr int32_t IoNframeOfReferenceUID = OB_FIELD(26, 0);
constexpr int32_t IoNstudySize = OB_FIELD(2, 0);         // centimetres
constexpr int32_t IoNstudyWeightKG = OB_FIELD(21, 53);   // the weight code as real kilograms
constexpr int32_t IoNacquisitionTime = OB_FIELD(28, 9);  // "hh:mm:ss"
constexpr int32_t IoNhalfTime = OB_FIELD(28, 56);
constexpr int32_t IoNunits = OB_FIELD(28, 57);
constexpr int32_t IoNradioPharmaceuticalStartTime = OB_FIELD(28, 60);
constexpr int32_t IoNradioNuclideTotalDose = OB_FIELD(28, 62);
constexpr int32_t IoNrepetitionTime = OB_FIELD(31, 1);
constexpr int32_t IoNechoTime = OB_FIELD(31, 2);

// Pixel sizes a calibration writes: the image's Pixel Spacing (row \ column)
// and the series' pixel size.
constexpr int32_t IoNpixelSpacingRow = OB_FIELD(28, 12);
constexpr int32_t IoNpixelSpacingColumn = OB_FIELD(28, 13);
constexpr int32_t IoNpixelSizeX = OB_FIELD(22, 4);
constexpr int32_t IoNpixelSizeY = OB_FIELD(22, 5);

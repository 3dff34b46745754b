// The database records behind a displayed frame, for information variables.
#pragma once

class CMMframe;
class CMMimage;
struct IOobject;

// Sets the frame's image record and the series, study and patient records
// above it; without an image record only the image's study and patient
// records. Records are not owned; absent ones stay null.
void MMfillFrameRecords(CMMframe *frame, CMMimage *image, IOobject &records);

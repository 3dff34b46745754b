// The database records behind a displayed frame, for information variables.
#pragma once

class CMMframe;
class CMMimage;
struct IOobject;
struct seriesOB;

// Sets the frame's image record and the series, study and patient records
// above it (those of the image's own file where the study list keeps them);
// without an image record only the image's study and patient records.
// Records are not owned; absent ones stay null.
void MMfillFrameRecords(CMMframe *frame, CMMimage *image, IOobject &records);
// The series record of the frame's own file where the study list keeps it;
// null otherwise. Not owned.
seriesOB *MMframeFileSeries(CMMframe *frame);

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
// The series record the frame's image shows: its own file's where the study
// list keeps it, else the listed one; null without records. Not owned.
seriesOB *MMframeShownSeries(CMMframe *frame);

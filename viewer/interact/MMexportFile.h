#pragma once

#include <cstdint>

#include "platform/mfc/afxstr.h"

class CWnd;

// The export file types, numbered as the save dialog's filter offers them
// (a movie is always 1).
enum MMexportType : int32_t {
  kMMexportBmp = 1,
  kMMexportPng = 2,
  kMMexportJpeg = 3,
  kMMexportDicom = 4,
  kMMexportAvi = 1
};

// The save dialog for an exported picture or movie: the folder, filter
// index and JPEG quality of the last choice are remembered for the run.
// Sets *path and *type (and *quality for JPEG when quality is not null);
// 1 when the user chose a file, 0 on Cancel. A picture's typed extension
// that names an offered format (.bmp, .png, .jpg or .jpeg, .dcm) chooses
// it whatever the filter; any other name gets the filter type's extension
// added. A bare movie name gets ".avi".
int32_t MMexportFileDialog(CWnd *parent, int32_t movie, int32_t withDicom, CString *path,
                           int32_t *type, int32_t *quality);
// The remembered state back to its start (tests, a new run).
void MMresetExportFileDialog();

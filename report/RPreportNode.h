// The study-list node of a text record: opening it shows its document
// through the report manager. The application registers RPnewReportNode as
// the viewer's creator of text nodes.
#pragma once

#include "Sl/SLnode.h"

class CRPreportNode : public SLnode {
 public:
  CRPreportNode() = default;
  // Called when the study list opens the node, its text set to the path of
  // the record's file: the document is written to a temporary file and shown
  // (errors are shown there). False only without a record or a manager;
  // showSeparately is always false.
  bool PrepareChildren(bool &showSeparately) override;
  // A report has no information sheet: true, nothing shown.
  bool ShowInformation(HWND parent) override;
};

// A new report node, or null.
SLnode *RPnewReportNode();

// The viewer's node factory: the study list builds every tree node through
// it, so that series, study, image, patient and report rows are viewer
// nodes. The study node is the viewer's own; the other kinds come from
// creators that their classes register (a plain study-list node until
// then).
#pragma once

#include <cstdint>

#include "Sl/SLnode.h"

// Makes a node of one kind; null when it cannot be made.
using MMnodeCreator = SLnode *(*)();

// The creator of a record kind (DB_Series, DB_Text, DB_Patient, DB_Image);
// null removes it. The study's cannot be replaced.
void MMsetNodeCreator(int32_t kind, MMnodeCreator creator);

class CMMnodeFactory : public SLnodeFactory {
 public:
  // Registers the viewer's series and image nodes.
  CMMnodeFactory();
  // The node for the pending record's kind.
  SLnode *NewNode() override;
};

// The document template of a series: that of its first image node with a
// photometric code, else the grey-scale one (129).
int32_t MMgetSeriesDocTemplateId(SLnode *seriesNode);

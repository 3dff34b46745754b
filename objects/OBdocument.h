// Document records (presentation states, key image notes, datalists, texts
// and sounds, interpretations, results), releases of other objects, overlays
// and curves, and release by object type.
#pragma once

#include "Ob_db/Db/DBrecords.h"

int OBpresentationStateVaGet(presentationStateOB *record, ...);
int OBkeyImageNoteVaGet(keyImageNoteOB *record, ...);
int OBdatalistVaGet(datalistOB *record, ...);
// Texts and sounds (object types 7 and 6) share these accessors.
int OBtextVaSet(textOB *record, ...);
int OBtextVaGet(textOB *record, ...);
int OBinterpretationVaSet(interpretationOB *record, ...);
int OBinterpretationVaGet(interpretationOB *record, ...);
int OBresultsVaSet(resultsOB *record, ...);
int OBresultsVaGet(resultsOB *record, ...);

int OBpresentationStateFree(presentationStateOB *record);
int OBkeyImageNoteFree(keyImageNoteOB *record);
int OBdatalistFree(datalistOB *record);
int OBtextFree(textOB *record);
int OBinterpretationFree(interpretationOB *record);
int OBresultsFree(resultsOB *record);
int OBotherObjectFree(otherObjectOB *record);
int OBoverlayFree(overlayOB *record);
int OBcurveFree(curveOB *record);

// 1 when the text's format (49.0) is exactly "WAVE".
int OBtextIsSound(textOB *record);

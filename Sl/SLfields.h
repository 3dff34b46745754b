// Field ids of the OB records that the study list reads and writes, by the
// catalogue's names (group * 2048 + index).
#pragma once

#include "Ob_db/Db/DBrecords.h"

// Object types as the study list names them.
enum SLobjectType : int32_t {
  // Each value is taken from its DB_ counterpart, so a record's objectType compares equal under
  // either name.
  SL_SERIES = DB_Series,
  SL_SOUND = DB_Sound,
  SL_TEXT = DB_Text,
  SL_PATIENT = DB_Patient,
  SL_STUDY = DB_Study,
  SL_IMAGE = DB_Image,
  SL_KEY_IMAGE_NOTE = DB_KeyImageNote,
  SL_PRIVATE_DATA = DB_PrivateData,
};

// Index 0 gives the bare group base, 20 * 2048 = 40960; the family name below is 40961.
constexpr int32_t IoNpatientID = OB_FIELD(20, 0);
// The identity check joins these five name parts into the key under which it keeps a made name. A
// part missing from that key would let two patients who differ only there share one name.
constexpr int32_t IoNfamilyName = OB_FIELD(20, 1);
constexpr int32_t IoNfirstName = OB_FIELD(20, 2);
constexpr int32_t IoNmiddleName = OB_FIELD(20, 3);
constexpr int32_t IoNprefixName = OB_FIELD(20, 4);
constexpr int32_t IoNsuffixName = OB_FIELD(20, 5);
constexpr int32_t IoNpatientBirthDate = OB_FIELD(20, 7);
constexpr int32_t IoNsex = OB_FIELD(20, 9);

constexpr int32_t IoNimageInstanceUID = OB_FIELD(4, 0);  // the record instance UID
// The study, series and instance UIDs of a file are set in scratch records through these ids and
// read back, so an overlong UID is cut as in the listing before the two are compared.
constexpr int32_t IoNstudyInstanceUID = OB_FIELD(21, 0);
constexpr int32_t IoNstudyDate = OB_FIELD(21, 1);
constexpr int32_t IoNstudyTime = OB_FIELD(21, 2);
constexpr int32_t IoNstudyID = OB_FIELD(21, 3);
constexpr int32_t IoNrequestingPhysician = OB_FIELD(21, 16);
constexpr int32_t IoNrequestingService = OB_FIELD(21, 17);
constexpr int32_t IoNreferringPhysician = OB_FIELD(21, 34);
constexpr int32_t IoNstudyStatusID = OB_FIELD(21, 35);
constexpr int32_t IoNprocedureDesc = OB_FIELD(21, 39);
constexpr int32_t IoNaccessionNumber = OB_FIELD(21, 48);

constexpr int32_t IoNseriesModality = OB_FIELD(22, 0);
constexpr int32_t IoNseriesScanningSequence = OB_FIELD(22, 1);
constexpr int32_t IoNseriesImageCount = OB_FIELD(22, 3);
constexpr int32_t IoNseriesInstanceUID = OB_FIELD(22, 29);
constexpr int32_t IoNseriesNumber = OB_FIELD(22, 30);
constexpr int32_t IoNseriesDate = OB_FIELD(22, 32);
constexpr int32_t IoNseriesTime = OB_FIELD(22, 33);
constexpr int32_t IoNseriesBodyPart = OB_FIELD(22, 34);
constexpr int32_t IoNseriesDescription = OB_FIELD(22, 39);

constexpr int32_t IoNimageNumber = OB_FIELD(28, 0);
constexpr int32_t IoNnumberOfFrames = OB_FIELD(28, 42);
constexpr int32_t IoNphotometricInterpretation = OB_FIELD(28, 45);
constexpr int32_t IoNlines = OB_FIELD(28, 46);
constexpr int32_t IoNcolumns = OB_FIELD(28, 47);
// Group 22, like the series ids, not 28 like its neighbours: 22 * 2048 + 8 = 45064.
constexpr int32_t IoNbitsAllocated = OB_FIELD(22, 8);

constexpr int32_t IoNtextDate = OB_FIELD(48, 0);
constexpr int32_t IoNtextTime = OB_FIELD(48, 1);
constexpr int32_t IoNtextStatus = OB_FIELD(48, 5);
// Format and title are in group 49, so their indexes start again at 0.
constexpr int32_t IoNtextFormat = OB_FIELD(49, 0);
constexpr int32_t IoNtextTitle = OB_FIELD(49, 1);

// The description is in group 29, the other note fields in group 52.
constexpr int32_t IoNkeyImageNoteDescription = OB_FIELD(29, 8);
constexpr int32_t IoNkeyImageNoteConceptName = OB_FIELD(52, 2);
constexpr int32_t IoNkeyImageNoteObservationDate = OB_FIELD(52, 3);
constexpr int32_t IoNkeyImageNoteObservationTime = OB_FIELD(52, 4);
constexpr int32_t IoNkeyImageNoteObserverName = OB_FIELD(52, 5);

// Largest text slot of a record plus room: every text getter's buffer.
constexpr size_t SL_FIELD_BUFFER = 1024;

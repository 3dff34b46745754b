// Record layouts of the object model.
//
// Every record is a plain, zero-filled structure allocated and released by the
// database layer (DBalloc.h). It begins with the common header DBobject; the
// entity's own fields follow in the column order of the database table of its
// name. A text of at most N characters lives in a slot of N + 2 bytes. Floats are
// 32-bit. A reference to another record is a copy of that record's key
// (DBrecordRef); the in-memory links (parent pointers, lists chained through the
// header's next/previous fields) are plain, uncounted pointers unless a comment
// says the record owns them.
//
// Owned texts: a text marked "owned text" is held apart at the length of its
// own bytes (a patient's name parts: most are a few letters, the longest a
// name may be is a kilobyte). Ownership: the record owns it, a NUL-ended
// malloc'ed copy of at most N - 2 bytes for a slot of N, null when empty;
// the record's last release frees it (DBalloc.h). A record is therefore never
// copied whole (by assignment or memcpy): two records would share the text.
// It is set and read through the OB accessors, or DBsetOwnedText and
// DBownedText.
//
// Field ids are 2048 * group + index (OB_FIELD(28, 0) == 57344); the comment on
// a field gives its id as group.index.
#pragma once

#include <cstdint>

#define OB_FIELD(group, index) ((group) * 2048 + (index))
#define OB_FIELD_GROUP(id) ((id) / 2048)
#define OB_FIELD_INDEX(id) ((id) % 2048)

// Layout number set in every record at allocation.
#define DB_LAYOUT_NUMBER 783

// Text slot widths (characters + 2).
#define DB_KEY_TEXT_SIZE 98      // key text: 96 characters
#define DB_SYSTEM_ID_SIZE 66     // SystemID: 64 characters
#define DB_CREATION_DATE_SIZE 20 // CreationDate: 18 characters
#define DB_STATION_ID_SIZE 66
// A part of a person name (family, given, middle, prefix, suffix): up to
// three "="-joined groups of 64 characters of up to 4 bytes each, whole.
// The part is not kept in a slot of this size but at the length of its
// text (below); a caller's buffer for it is this size.
#define DB_PERSON_NAME_PART_SIZE (3 * 64 * 4 + 2 + 2)

// Object types (entity type codes).
enum DBobjectType : int32_t {
  DB_Lut = 2,
  DB_Series = 5,
  DB_Sound = 6,
  DB_Text = 7,
  DB_Patient = 8,
  DB_Study = 9,
  DB_CamProtocol = 15,
  DB_AcqProtocol = 16,
  DB_Media = 18,
  DB_Resources = 21,
  DB_System = 22,
  DB_Dataset = 23,
  DB_QualityControl = 25,
  DB_LastQualityControl = 27,
  DB_Datalist = 32,
  DB_PrivateData = 33,
  DB_ObjectFile = 35,
  DB_Curve = 37,
  DB_EquipSC = 38,
  DB_Equipment = 39,
  DB_FrameUS = 40,
  DB_FrameOfRef = 41,
  DB_ImageCR = 42,
  DB_ImageCT = 43,
  DB_ImageMR = 44,
  DB_ImageSC = 45,
  DB_ImageUS = 46,
  DB_ImageUSCalibration = 47,
  DB_Image = 48,
  DB_ModalityLut = 49,
  DB_Overlay = 50,
  DB_OtherObject = 52,
  DB_Visit = 53,
  DB_VoiLut = 54,
  DB_EquipMultiple = 56,
  DB_EquipSCMultiple = 57,
  DB_ImageUSCMultiple = 61,
  DB_ImageUSMultiple = 62,
  DB_PatientMultiple = 63,
  DB_SeriesMultiple = 65,
  DB_StudyMultiple = 66,
  DB_VisitMultiple = 67,
  DB_VoiLutMultiple = 68,
  DB_ImportInfo = 69,
  DB_OverlayMultiple = 70,
  DB_MultDir = 71,
  DB_OraFile = 73,
  DB_ImageNM = 76,
  DB_Persistence = 78,
  DB_ImagePT = 79,
  DB_CurveMultiple = 80,
  DB_FileAttributes = 83,
  DB_Results = 84,
  DB_Interpretation = 85,
  DB_Approval = 86,
  DB_FileBackup = 88,
  DB_StudyArchive = 89,
  DB_KeyImageNote = 90,
  DB_ReferencedSOP = 91,
  DB_PresentationState = 92,
  DB_StudyProcedure = 93,
  DB_SeriesLocalizer = 94,
};

// Highest object type number of a record table.
#define DB_MAX_OBJECT_TYPE 94

// ---------------------------------------------------------------------------
// Common header and references

// The header every record begins with (field ids of group 1).
struct DBobject {
  int32_t objectType;                        // 1.0
  int16_t sourceId;                          // database number of the source (no id)
  int16_t layoutNumber;                      // 1.1, 783 at allocation
  DBobject *next;                            // 1.4, next record of a list of one kind
  DBobject *previous;                        // 1.5
  int32_t refCount;                          // maintained by DBaddReference / DBfree*
  char keyText[DB_KEY_TEXT_SIZE];            // 1.3
  char systemId[DB_SYSTEM_ID_SIZE];          // 1.7, key column SystemID
  char creationDate[DB_CREATION_DATE_SIZE];  // 1.9, key column CreationDate
  int32_t number;                            // 1.10, key column named after the table
  char stationId[DB_STATION_ID_SIZE];        // 1.8
  // Set by the object cache while it holds an entry for this record, so that
  // freeing a record it never held asks it nothing. It sits in the header's
  // tail padding: no record's size or field offsets change.
  uint8_t cacheEntered;
};

// A reference to another record: a copy of its key (group 5, three ids).
struct DBrecordRef {
  char systemId[DB_SYSTEM_ID_SIZE];
  char creationDate[DB_CREATION_DATE_SIZE];
  int32_t number;
};

struct lutOB;
struct seriesOB;
struct textOB;
struct patientOB;
struct studyOB;
struct camProtocolOB;
struct acqProtocolOB;
struct mediaOB;
struct qualityControlOB;
struct datalistOB;
struct privateDataOB;
struct curveOB;
struct equipSCOB;
struct equipmentOB;
struct frameUSOB;
struct frameOfRefOB;
struct imageOB;
struct modalityLutOB;
struct overlayOB;
struct visitOB;
struct voiLutOB;
struct equipMultipleOB;
struct equipSCMultipleOB;
struct patientMultipleOB;
struct seriesMultipleOB;
struct studyMultipleOB;
struct visitMultipleOB;
struct voiLutMultipleOB;
struct importInfoOB;
struct overlayMultipleOB;
struct curveMultipleOB;
struct resultsOB;
struct interpretationOB;
struct studyArchiveOB;
struct studyProcedureOB;
struct keyImageNoteOB;
struct referencedSOPOB;
struct presentationStateOB;
struct seriesLocalizerOB;
struct imageUSMultipleOB;
struct imageUSCMultipleOB;

// ---------------------------------------------------------------------------
// Patient, visit, study

struct patientOB : DBobject {       // 8 Patient
  char *familyName;                 // 20.1, owned text (DB_PERSON_NAME_PART_SIZE)
  char patientId[34];               // 20.0
  char birthDate[20];               // 20.7
  char sex[4];                      // 20.9
  char maidenName[66];              // 20.6
  int32_t size;                     // 2.0
  int32_t weight;                   // 2.1
  char address[98];                 // 20.12
  char insurancePlanId[34];         // 20.10
  char modificationDate[20];        // 20.11
  int32_t tableVersion;             // 1.2
  char orphan[4];                   // 4.1
  char instanceUid[66];             // 4.0
  char *firstName;                  // 20.2, owned text (DB_PERSON_NAME_PART_SIZE)
  char *middleName;                 // 20.3, owned text (DB_PERSON_NAME_PART_SIZE)
  char *prefixName;                 // 20.4, owned text (DB_PERSON_NAME_PART_SIZE)
  char *suffixName;                 // 20.5, owned text (DB_PERSON_NAME_PART_SIZE)
  char birthTime[10];               // 20.8
  char countryOfResidence[66];      // 20.13
  char regionOfResidence[66];       // 20.14
  char motherBirthName[66];         // 20.15
  char issuerOfPatientId[66];       // 20.16
  char medicalRecordLocator[66];    // 20.17
  char militaryRank[66];            // 20.18
  char branchOfService[66];         // 20.19
  char smokingStatus[18];           // 20.20
  int32_t pregnancyStatus;          // 20.21
  char lastMenstrualDate[20];       // 20.22
  char specialNeeds[66];            // 20.23
  char patientState[66];            // 20.24
  char ethnicGroup[18];             // 20.25
  char religiousPreference[66];     // 20.26
  int32_t nbTelephoneNumbers;       // 20.27 (0..5)
  char telephoneNumbers[5][18];     // 20.28
  int32_t nbOtherNames;             // 20.29 (0..3)
  char otherNames[3][66];           // 20.30
  int32_t nbOtherIds;               // 20.31 (0..3)
  char otherIds[3][34];             // 20.32
  int32_t nbMedicalAlerts;          // 20.33
  int32_t nbContrastAllergies;      // 20.35
  patientMultipleOB *multiples;     // owned list (type 63): 20.34, 20.36
  studyOB *studies;                 // head of the patient's studies
  void *extension;                  // owned block of the study list's connection
  char permanentId[66];             // 20.39
  char comment[258];                // 20.40
};

struct patientMultipleOB : DBobject {  // 63 PatientMultiple
  DBrecordRef patientRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char medicalAlert[66];             // 20.34
  char contrastAllergy[66];          // 20.36
};

struct visitOB : DBobject {          // 53 Visit
  DBrecordRef patientRef;
  int32_t tableVersion;
  char instanceUid[66];              // 4.0
  char admissionId[66];
  char referringPhysician[66];
  char referringPhysicianAddress[98];
  patientOB *patient;                // parent (link 0)
  visitMultipleOB *multiples;        // owned list (type 67)
};

struct visitMultipleOB : DBobject {  // 67 VisitMultiple
  DBrecordRef visitRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char value[66];
};

struct studyOB : DBobject {          // 9 Study
  char studyTime[10];                // 21.2
  char modalityCode[4];              // first two characters of 22.0
  char manufacturer[66];             // 24.0 (the study's own copy)
  char institutionId[66];            // 21.37
  char referringPhysician[34];       // 21.34
  char networkId[66];                // 21.38
  char procedureDesc[66];            // 21.39
  char institutionalDept[66];        // 21.40
  char attendingPhysician[34];       // 21.41
  char radiologist[34];              // 21.42
  char operatorId[34];               // 21.43
  DBrecordRef patientRef;            // 5.0-5.2 (link 2)
  DBrecordRef mainProtocolRef;       // 5.9-5.11
  int32_t mainSequenceNb;            // 21.44
  int32_t mainCurrentIndex;          // 21.45
  char owner[18];                    // 21.46
  patientOB *patient;                // parent (link 2)
  int32_t tableVersion;              // 1.2
  char orphan[4];                    // 4.1
  char instanceUid[66];              // 4.0 (record instance UID)
  DBrecordRef visitRef;              // 5.3-5.5 (link 1)
  char studyInstanceUid[66];         // 21.0 (DICOM Study Instance UID)
  char studyDate[20];                // 21.1
  char studyId[18];                  // 21.3
  int32_t accessionNumber;           // 21.4
  char readDate[20];                 // 21.5
  char readTime[10];                 // 21.6
  int32_t patientSize;               // 2.0, centimetres
  int32_t patientWeight;             // 2.1, weight code
  char occupation[18];               // 21.7
  char studyIdIssuer[18];            // 21.8
  int32_t otherStudyNumber;          // 21.9
  char statusId[18];                 // 21.35
  char priorityId[18];               // 21.36
  char scheduledStartDate[20];       // 21.10
  char scheduledStartTime[10];       // 21.11
  char scheduledStopDate[20];        // 21.12
  char scheduledStopTime[10];        // 21.13
  char scheduledLocation[66];        // 21.14
  char reasonForStudy[66];           // 21.15
  char requestingPhysician[66];      // 21.16
  char requestingService[66];        // 21.17
  char requestedProcedureDescription[66];  // 21.18
  char requestedContrastAgent[66];   // 21.19
  char arrivalDate[20];              // 21.20
  char arrivalTime[10];              // 21.21
  char completionDate[20];           // 21.22
  char completionTime[10];           // 21.23
  char verifiedDate[20];             // 21.24
  char verifiedTime[10];             // 21.25
  int32_t seriesInStudy;             // 21.26
  int32_t acquisitionsInStudy;       // 21.27
  int32_t nbLocations;               // 21.28
  int32_t nbPhysiciansReading;       // 21.30
  int32_t nbPhysiciansOfRecord;      // 21.32
  visitOB *visit;                    // parent (link 1)
  studyMultipleOB *multiples;        // owned list (type 66): 21.29, 21.31, 21.33
  seriesOB *series;                  // head of the study's series
  textOB *texts;                     // head of the study's texts (type 7)
  textOB *sounds;                    // head of the study's sounds (type 6)
  char modality[34];                 // 22.0
  char accessionNumberText[66];      // 21.48
  int32_t archiveStatus;             // 21.50
  char visitId[66];                  // 21.49
  char archiveStatusDate[20];        // 21.51
  studyArchiveOB *archives;          // owned list (type 89)
  DBobject *objectRow;               // owned per-object row
  studyProcedureOB *procedures;      // owned list (type 93)
  void *extension;                   // owned block of the study list's connection
  char comment[258];                 // 21.55
  privateDataOB *privateData;        // link 37 (not owned)
};

struct studyMultipleOB : DBobject {  // 66 StudyMultiple
  DBrecordRef studyRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char location[66];                 // 21.29
  char physicianReading[66];         // 21.31
  char physicianOfRecord[66];        // 21.33
};

struct studyArchiveOB : DBobject {   // 89 StudyArchive
  DBrecordRef studyRef;
  int32_t kind;
  int32_t objectKind;
  DBrecordRef mediaRef;
  char multdirMediaType[34];
  char archiveDate[20];
  char archiveTime[10];
  mediaOB *media;                    // owned
};

struct mediaOB : DBobject {          // 18 Media
  char mediaType[34];
  char label[66];
  char archiveDate[20];
};

struct studyProcedureOB : DBobject { // 93 StudyProcedure
  DBrecordRef studyRef;
  int32_t kind;
  char procedureId[66];
  char procedureDesc[66];
  char codeValue[18];
  char codingScheme[18];
  char codeMeaning[66];
  char procName[66];
};

// ---------------------------------------------------------------------------
// Series and its sub-records

struct seriesOB : DBobject {         // 5 Series
  DBrecordRef studyRef;              // 5.6-5.8 (link 3)
  char seriesTime[10];               // 22.33
  char scanningSequence[256];        // 22.1
  DBrecordRef acqProtocolRef;        // 5.30-5.32 (link 21)
  DBrecordRef qualityControlRef;     // 5.33-5.35 (link 22)
  DBrecordRef processingRef;         // 5.36-5.38
  char patientOrientation[18];       // 22.2
  char laterality[18];               // 22.31
  int32_t lines;                     // 28.46
  int32_t columns;                   // 28.47
  int32_t imagesInSeries;            // 22.3
  float pixelSizeX;                  // 22.4
  float pixelSizeY;                  // 22.5
  float pixelSizeZ;                  // 22.6
  char compressionCode[66];          // 22.7
  int32_t bitsAllocated;             // 22.8
  int32_t bitsStored;                // 22.9
  int32_t highBit;                   // 22.10
  int32_t pixelRepresentation;       // 22.11
  int32_t windowCenter;              // 22.12 / 36.2
  int32_t windowWidth;               // 22.13 / 36.3
  int32_t rescaleIntercept;          // 22.14
  int32_t rescaleSlope;              // 22.15
  DBrecordRef lutRef;                // 5.27-5.29
  int32_t mainProtocolIndex;         // 22.16
  int32_t protocolSequenceNb;        // 22.17
  int32_t energyIndex;               // 22.18
  int32_t phaseIndex;                // 22.19
  int32_t headNb;                    // 22.20
  int32_t timeAcq;                   // 22.21
  int32_t maxSeriesPixel;            // 22.37
  int32_t minSeriesPixel;            // 22.36
  int32_t acqInSeries;               // 22.22
  int32_t imagesInAcq[16];           // 22.47 (22.48 / 22.49 address one entry)
  int32_t startAngle;                // 22.23
  float centerOfRotation;            // 22.24
  int32_t lastCycleTimeCurveId;      // 22.25
  int32_t updateCycleTime;           // 22.26
  int32_t referenceTimeCycle;        // 22.27
  int32_t endCode;                   // 22.28
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  acqProtocolOB *acqProtocol;        // owned sub-record (link 21)
  studyOB *study;                    // parent (link 3)
  int32_t tableVersion;              // 1.2
  char orphan[4];                    // 4.1
  char instanceUid[66];              // 4.0 (record instance UID)
  DBrecordRef frameOfRefRef;         // 5.42-5.44 (link 35)
  DBrecordRef equipmentRef;          // 5.45-5.47 (link 4)
  char modalityCode[4];              // first two characters of 22.0
  char seriesInstanceUid[66];        // 22.29 (DICOM Series Instance UID)
  int32_t seriesNumber;              // 22.30
  char seriesDate[20];               // 22.32
  char protocolName[66];             // 22.38
  char seriesDescription[66];        // 22.39
  char bodyPartExamined[18];         // 22.34
  char patientPosition[18];          // 22.35
  char retrieveAETitle[18];          // 3.0
  char storageFileSetId[18];         // 3.1
  char storageFileSetUid[66];        // 3.2
  int32_t nbOperatorsName;           // 22.40
  int32_t nbPerformingPhysicians;    // 22.42
  frameOfRefOB *frameOfRef;          // owned sub-record (link 35)
  equipmentOB *equipment;            // owned sub-record (link 4)
  seriesMultipleOB *multiples;       // owned list (type 65): 22.41, 22.43
  imageOB *images;                   // head of the series' images
  voiLutOB *voiLuts;                 // 36.5
  modalityLutOB *modalityLut;        // 37.1
  int32_t fileState;                 // 3.8 / 3.9 cache
  int32_t heartBeat;                 // 22.46
  char modality[34];                 // 22.0
  presentationStateOB *presentationStates;  // owned list (type 92)
  void *extension;                   // owned block of the study list's connection
  char calledAE[18];                 // 22.50
  char callingAE[18];                // 22.51
  seriesLocalizerOB *localizers;     // owned list (type 94)
  char partitionId[34];              // PartitionID (database column, no id)
};

struct seriesMultipleOB : DBobject { // 65 SeriesMultiple
  DBrecordRef seriesRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char operatorName[66];             // 22.41
  char performingPhysician[66];      // 22.43
};

struct seriesLocalizerOB : DBobject {  // 94 SeriesLocalizer
  DBrecordRef seriesRef;
  int32_t lineNumber;                // serial number
  char referencedUid[66];            // referenced SOP instance UID
  int32_t frameNumber;               // referenced frame number
};

struct camProtocolOB : DBobject {    // 15 CamProtocol
  char name[66];                     // 41.0 / 44.0
  char version[66];                  // 41.1 / 44.1
  int32_t cameraType;                // 44.2
  int32_t value44_3;                 // 44.3 / 44.19
  int32_t nbActiveHeads;             // 44.4
  int32_t energyVoltage;             // 44.5
  int32_t nbEnergyWindows;           // 41.8 / 44.6 (0..16)
  int32_t energyWindowCenters[16];   // 41.9 / 44.7
  int32_t energyWindowWidths[16];    // 41.10 / 44.8
  int32_t fastModeFlag;              // 44.12
  int32_t gainNumber;                // 44.13
  int32_t repere;                    // 44.14
  int32_t headNumber;                // 44.15
  float magnification;               // 44.16
  int32_t numberOfRevolutions;       // 44.17
  int32_t numberOfRevolutionsPhase;  // 44.18
};

struct acqProtocolOB : DBobject {    // 16 AcqProtocol
  char name[66];                     // 41.0
  char version[66];                  // 41.1
  int32_t acqType;                   // 41.2
  int32_t lines;                     // 41.3 / 28.46
  int32_t columns;                   // 41.4 / 28.47
  int32_t pixelRepresentation;       // 41.5 / 22.11
  DBrecordRef camProtocolRef;        // 5.54-5.56
  int32_t nbProcessingIds;           // 41.6 (0..10)
  char processingIds[10][88];        // 41.7
  int32_t nbEnergyWindows;           // 41.8 (0..16)
  int32_t energyWindowCenters[16];   // 41.9
  int32_t energyWindowWidths[16];    // 41.10
  int32_t energyWindowImageNumbers[16];  // 41.11
  int32_t kCountBySecToStart;        // 41.12
  int32_t floodCorrection;           // 41.13
  int32_t timeSliceMarker;           // 41.14
  int32_t energyInBuffer;            // 41.15
  int32_t nbKCountToStop;            // 41.16
  int32_t nbTenthSecToStop[16];      // 41.17
  int32_t nbProjections;             // 41.18
  int32_t startAngle;                // 41.19 / 22.23
  int32_t rotationDirectionRange;    // 41.20
  int32_t circularOrEllypse;         // 41.21
  int32_t stopOrContinous;           // 41.22
  int32_t nbPhases;                  // 41.23
  int32_t nbCyclesToStop;            // 41.24
  int32_t prioriTimeCycleWC;         // 41.25
  int32_t prioriTimeCycleWW;         // 41.26
  int32_t posterioriTimeCycleWC;     // 41.27
  int32_t posterioriTimeCycleWW;     // 41.28
  int32_t acqWb;                     // 41.29
  int32_t nbGroups;                  // 41.30 (0..16)
  int32_t nbImagesInGroup[16];       // 41.31
  int32_t delayBetweenImages[16];    // 41.32
  int32_t delayBetweenGroups[16];    // 41.33
  char energyWindowNames[16][18];    // 41.46
  char groupNames[16][34];           // 41.48
  int32_t numberOfImages;            // 41.50
  int32_t detectorPositions[2];      // 41.52
  int32_t timePerFrame;              // 41.55
  int32_t acqMode;                   // 41.56
  camProtocolOB *camProtocol;        // owned sub-record
  float ellypseLongAxis;             // 41.57
  float ellypseShortAxis;            // 41.58
  float ellypseLongAxisAngle;        // 41.59
  int32_t acq3D;                     // 41.60
  int32_t acqList;                   // 41.61
  int32_t nbCyclesAcquired;          // 41.62
  float organAngleX;                 // 41.63
  float organAngleY;                 // 41.64
  float organAngleZ;                 // 41.65
};

struct equipmentOB : DBobject {      // 39 Equipment
  int32_t tableVersion;              // 1.2
  char instanceUid[66];              // 4.0
  char manufacturer[66];             // 24.0
  char institutionName[66];          // 24.1
  char institutionAddress[98];       // 24.2
  char stationName[18];              // 24.3
  char departmentName[66];           // 24.4
  char modelName[66];                // 24.5
  char deviceSerialNumber[66];       // 24.6
  float spatialResolution;           // 24.7
  int32_t pixelPaddingValue;         // 24.8
  int32_t nbCalibrations;            // 24.11
  int32_t nbSoftwareVersions;        // 24.9
  seriesOB *series;                  // parent (link 4)
  equipMultipleOB *multiples;        // owned list (type 56)
  equipSCOB *equipSC;                // owned sub-record
};

struct equipMultipleOB : DBobject {  // 56 EquipMultiple
  DBrecordRef equipmentRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char calibrationDate[20];          // 24.12
  char calibrationTime[10];          // 24.13
  char softwareVersion[66];          // 24.10
};

struct equipSCOB : DBobject {        // 38 EquipSC
  int32_t tableVersion;              // 1.2
  char conversionType[18];           // 25.0
  char modalityCode[4];              // first two characters of 22.0
  char deviceId[66];                 // 25.1
  char deviceManufacturer[66];       // 25.2
  char videoImageFormatAcquired[18]; // 25.3
  char digitalImageFormatAcquired[66];  // 25.4
  int32_t nbDeviceSoftwareVersions;  // 25.5
  equipSCMultipleOB *multiples;      // owned list (type 57)
  char modality[34];                 // 22.0
};

struct equipSCMultipleOB : DBobject {  // 57 EquipSCMultiple
  DBrecordRef equipSCRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char deviceSoftwareVersion[66];    // 25.6
};

struct frameOfRefOB : DBobject {     // 41 FrameOfRef
  int32_t tableVersion;              // 1.2
  char instanceUid[66];              // 4.0
  char frameOfReferenceUid[66];      // 26.0
  char positionReferenceIndicator[66];  // 26.1
  frameUSOB *frameUS;                // owned sub-record
  seriesOB *series;                  // parent (link 35)
};

struct frameUSOB : DBobject {        // 40 FrameUS
  int32_t tableVersion;              // 1.2
  int32_t value27_0;                 // 27.0
  int32_t value27_1;                 // 27.1
  int32_t value27_2;                 // 27.2
  int32_t value27_3;                 // 27.3
  int32_t value27_4;                 // 27.4
  int32_t value27_5;                 // 27.5
  float value27_8;                   // 27.8
  float value27_9;                   // 27.9
  int32_t value27_6;                 // 27.6
  int32_t value27_7;                 // 27.7
  float value27_10;                  // 27.10
  float value27_11;                  // 27.11
};

struct qualityControlOB : DBobject { // 25 QualityControl (read only)
  int32_t tableVersion;
  float centerOfRotation;            // 42.0 / 22.24
  int32_t corLines;                  // 42.1
  int32_t corColumns;                // 42.2
  float energySlopes[3];             // 42.3
  float energyIntercepts[3];         // 42.4
  DBrecordRef floodSeriesRef;        // 5.57-5.59
  float acqPixelSizeX;               // 42.5 / 22.4
  float acqPixelSizeY;               // 42.6 / 22.5
  float acqPixelSizeZ;               // 42.7 / 22.6
  int32_t psLines;                   // 42.8
  int32_t psColumns;                 // 42.9
  float psCenterX;                   // 42.10
  float psCenterY;                   // 42.11
  char pixelSizeDate[20];            // 42.13 / 42.12
  char corDate[20];                  // 42.14
  char barFloodDate[20];             // 42.15
  char dailyFloodDate[20];           // 42.16
  char isotopeName[66];              // 42.17
  float zoomFactor;                  // 42.18
  char collimatorName[66];           // 42.19
  char hostName[66];                 // 42.20
};

struct lastQualityControlOB : DBobject {  // 27 LastQualityControl
  DBrecordRef qualityControlRef;
  char cameraName[66];
};

// ---------------------------------------------------------------------------
// Image and its sub-records

// Bits of imageOB::flags.
enum : int32_t {
  OB_IMAGE_SUBRECORD_FETCHED = 2,  // the modality sub-record was fetched
  // The file gave no Image Position Patient: the position fields hold 0,
  // which is no position (another source's record always has one).
  OB_IMAGE_NO_POSITION = 4,
};

struct imageOB : DBobject {          // 48 Image
  char instanceUid[66];              // 4.0 (SOP Instance UID)
  DBrecordRef seriesRef;             // 5.12-5.14 (link 5)
  DBrecordRef importInfoRef;         // (link 14, no id)
  DBrecordRef lutRef;                // 5.27-5.29 (link 23)
  int32_t tableVersion;              // 1.2
  int32_t imageNumber;               // 28.0 / 5.66
  char patientOrientationRows[18];   // 28.1
  char patientOrientationColumns[18];  // 28.2
  char imageDate[20];                // 28.3
  char imageTime[10];                // 28.4
  char imageTypePixel[18];           // 28.5
  char imageTypePatient[18];         // 28.6
  int32_t acquisitionNumber;         // 28.7
  char acquisitionDate[20];          // 28.8
  char acquisitionTime[10];          // 28.9
  int32_t imagesInAcquisition;       // 28.10
  char lossyImageCompression[18];    // 28.11
  float pixelSpacingRow;             // 28.12
  float pixelSpacingColumn;          // 28.13
  float orientationRowX;             // 28.14
  float orientationRowY;             // 28.15
  float orientationRowZ;             // 28.16
  float orientationColumnX;          // 28.17
  float orientationColumnY;          // 28.18
  float orientationColumnZ;          // 28.19
  float positionX;                   // 28.20
  float positionY;                   // 28.21
  float positionZ;                   // 28.22
  float sliceThickness;              // 28.23
  float sliceLocation;               // 28.24
  char contrastAgent[66];            // 28.25
  char contrastRoute[66];            // 28.26
  float contrastVolume;              // 28.27 / 28.59
  char contrastStartTime[10];        // 28.28 / 28.60
  char contrastStopTime[10];         // 28.29 / 28.61
  float contrastTotalDose;           // 28.30 / 28.62
  char contrastIngredient[18];       // 28.31
  float contrastConcentration;       // 28.32
  float frameTime;                   // 28.33
  int32_t startTrim;                 // 28.34
  int32_t stopTrim;                  // 28.35
  int32_t recommendedDisplayFrameRate;  // 28.36
  int32_t cineRate;                  // 28.37
  float frameDelay;                  // 28.38
  float effectiveDuration;           // 28.39
  int32_t actualFrameDuration;       // 28.40
  int32_t playbackSequencing;        // 28.41
  int32_t numberOfFrames;            // 28.42
  char frameIncrementPointer[18];    // 28.43
  int32_t samplesPerPixel;           // 28.44
  char photometricInterpretation[18];  // 28.45
  int32_t lines;                     // 28.46
  int32_t columns;                   // 28.47
  int32_t bitsAllocated;             // 22.8 (the image's own copy)
  int32_t bitsStored;                // 28.48
  int32_t highBit;                   // 28.54
  int32_t pixelRepresentation;       // 22.11 (the image's own copy)
  int32_t planarConfiguration;       // 28.49
  int32_t pixelAspectRatioRow;       // 28.50
  int32_t pixelAspectRatioColumn;    // 28.51
  int32_t minPixel;                  // 28.52
  int32_t maxPixel;                  // 28.53
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  char retrieveAETitle[18];          // 3.0
  char storageFileSetId[18];         // 3.1
  char storageFileSetUid[66];        // 3.2
  char associatedFile[256];          // 3.5
  int32_t dataOffset;                // 3.6
  int32_t dataLength;                // 3.7
  seriesOB *series;                  // parent (link 5)
  importInfoOB *importInfo;          // owned (link 14)
  lutOB *lut;                        // owned palette or presentation LUT (link 23)
  DBobject *modalityRecord;          // owned ImageCR/CT/MR/SC/US/NM/PT sub-record
  voiLutOB *voiLuts;                 // 36.6, owned list
  modalityLutOB *modalityLut;        // 37.2, owned list
  overlayMultipleOB *overlays;       // owned list (type 70)
  int32_t fileState;                 // 3.8 / 3.9 cache
  char radioPharmaceutical[66];      // 28.55
  int32_t halfTime;                  // 28.56
  char units[18];                    // 28.57
  char imageTag[18];                 // 28.58
  int32_t flags;                     // OB_IMAGE_* bits
  char imageComment[66];             // 28.63
};

struct imageCROB : DBobject {        // 42 ImageCR
  int32_t tableVersion;              // 1.2
  float kvp;                         // 29.0
  char plateId[66];                  // 29.1
  float distanceSourceToDetector;    // 29.2
  float distanceSourceToPatient;     // 29.3
  int32_t exposureTime;              // 29.4
  int32_t xrayTubeCurrent;           // 29.5
  int32_t exposure;                  // 29.6
  int32_t generatorPower;            // 29.7
  char description[66];              // 29.8
  char acqDeviceProcessingCode[66];  // 29.9
  char cassetteOrientation[18];      // 29.10
  char cassetteSize[18];             // 29.11
  int32_t exposuresOnPlate;          // 29.12
  int32_t relativeXrayExposure;      // 29.13
  float sensitivity;                 // 29.14
};

struct imageCTOB : DBobject {        // 43 ImageCT
  int32_t tableVersion;              // 1.2
  float kvp;                         // 29.0
  float dataCollectionDiameter;      // 30.0
  float reconstructionDiameter;      // 31.28
  float distanceSourceToDetector;    // 29.2
  float distanceSourceToPatient;     // 29.3
  float gantryDetectorTilt;          // 30.1
  float tableHeight;                 // 30.2
  char rotationDirection[18];        // 30.3
  int32_t exposureTime;              // 29.4
  int32_t xrayTubeCurrent;           // 29.5
  int32_t exposure;                  // 29.6
  char filterType[18];               // 30.4
  int32_t generatorPower;            // 29.7
};

struct imageMROB : DBobject {        // 44 ImageMR
  int32_t tableVersion;              // 1.2
  char acquisitionType[18];          // 31.0
  float repetitionTime;              // 31.1
  float echoTime;                    // 31.2
  int32_t echoTrainLength;           // 31.3
  float inversionTime;               // 31.4
  float triggerTime;                 // 31.5
  char sequenceName[18];             // 31.6
  char angioFlag[18];                // 31.7
  float numberOfAverages;            // 31.8
  float imagingFrequency;            // 31.9
  char imagesNucleus[18];            // 31.10
  float magneticFieldStrength;       // 31.11
  float spacingBetweenSlices;        // 31.12
  int32_t steps;                     // 31.13
  float percentSampling;             // 31.14
  float percentPhaseFieldOfView;     // 31.15
  float pixelBandwidth;              // 31.16
  int32_t nominalInterval;           // 31.17
  char beatRejectionFlag[18];        // 31.18
  int32_t lowRRvalue;                // 31.19
  int32_t highRRvalue;               // 31.20
  int32_t intervalsAcquired;         // 31.21
  int32_t intervalsRejected;         // 31.22
  char pvcRejection[66];             // 31.23
  int32_t skipBeats;                 // 31.24
  int32_t heartRate;                 // 31.25
  int32_t cardiacNbOfImages;         // 31.26
  int32_t triggerWindow;             // 31.27
  float reconstructionDiameter;      // 31.28
  char receivingCoil[18];            // 31.29
  char transmittingCoil[18];         // 31.30
  int32_t acquisitionMatrix[4];      // 31.31 (31.32 reads 4)
  char phaseEncodingDirection[18];   // 31.33
  float flipAngle;                   // 31.34
  float sar;                         // 31.35
  char varFlipAngleFlag[18];         // 31.36
  float dB_dt;                       // 31.37
  int32_t temporalPositionIdentifier;  // 31.38
  int32_t numberOfTemporalPositions; // 31.39
  float temporalResolution;          // 31.40
  char sequenceVariant[34];          // 31.42
  char scanOptions[34];              // 31.43
  char scanTime[10];                 // 31.44
  char stopWatchTime[10];            // 31.45
  char echoNumbers[34];              // 31.41
  char echoAllocation[6];            // 31.46
  int32_t numberOfPhaseEncodingSteps;  // 31.47
  float bFactor;                     // 31.48
  int32_t totalPresats;              // 31.49
  char echoReduction[3];             // 31.50
  char halfScan[3];                  // 31.51
  char dualSlice[3];                 // 31.52
  char flowEncodingDirection[18];    // 31.53
  float vencMinVal;                  // 31.54
};

struct imageSCOB : DBobject {        // 45 ImageSC
  int32_t tableVersion;              // 1.2
  char secondaryCaptureDate[20];     // 32.0
  char secondaryCaptureTime[18];     // 32.1
};

struct imageUSOB : DBobject {        // 46 ImageUS (no accessors)
  int32_t tableVersion;
  imageUSMultipleOB *multiples;      // owned list (type 62)
};

struct imageUSMultipleOB : DBobject {  // 62 ImageUSMultiple
  DBrecordRef imageUSRef;
  int32_t tableVersion;
  int32_t lineNumber;
};

struct imageUSCalibrationOB : DBobject {  // 47 ImageUSCalibration
  int32_t tableVersion;
  imageUSCMultipleOB *multiples;     // owned list (type 61)
};

struct imageUSCMultipleOB : DBobject {  // 61 ImageUSCMultiple
  DBrecordRef imageUSCalibrationRef;
  int32_t tableVersion;
  int32_t lineNumber;
};

struct imageNMOB : DBobject {        // 76 ImageNM
  int32_t frameIncPointerOffset;     // 43.0
  int32_t frameIncPointerLength;     // 43.1
  int32_t numberOfEnergyWindows;     // 43.2
  int32_t numberOfDetectors;         // 43.3
  int32_t numberOfPhases;            // 43.4
  int32_t numberOfRotations;         // 43.5
  int32_t numberOfRRIntervals;       // 43.6
  int32_t numberOfTimeSlots;         // 43.7
  int32_t numberOfSlices;            // 43.9
  int32_t value43_8;                 // 43.8
  void *buffer;                      // owned (malloc), freed on the last release
};

struct imagePTOB : DBobject {        // 79 ImagePT
  int32_t numberOfRings;             // 45.0
  int32_t sensitivity;               // 29.14
  int32_t collimatorPosition;        // 45.1
  int32_t postInjectionTrans;        // 45.2
  int32_t energyFlag;                // 45.3
  int32_t nbCalibrationSources;      // 45.4
  int32_t random;                    // 45.5
  int32_t scatter;                   // 45.6
  int32_t sinoMode;                  // 45.7
  int32_t dataCompression;           // 45.8
  int32_t externalTrigger;           // 45.9
  int32_t startMode;                 // 45.10
  int32_t delayStartTime;            // 45.11
  int32_t bedIndexingPitch;          // 45.12
  float pitIntervalTime;             // 45.13
  int32_t tableHeight;               // 30.2
  int32_t numberOfFrames;            // 45.14
  int32_t frameTime;                 // 28.33 / 45.15
  char crossCalibration[258];        // 45.16
  DBrecordRef firstLinkedKey;        // 45.17-45.19
  DBrecordRef secondLinkedKey;       // 45.20-45.22
  int32_t smoothingTimes;            // 45.23
  int32_t smoothingSize;             // 45.24
  int32_t lastSlice;                 // 45.25
  int32_t firstSlice;                // 45.26
  int32_t lastFrame;                 // 45.27
  int32_t firstFrame;                // 45.28
  int32_t reconstructionFilter;      // 45.29
  float gauss;                       // 45.30
  float adjustmentFactor;            // 45.31
  float fieldOfView;                 // 45.32
  int32_t delayTime;                 // 45.33
  int32_t sliceOrder;                // 45.34
};

// ---------------------------------------------------------------------------
// LUTs, import information, overlays, curves

struct modalityLutOB : DBobject {    // 49 ModalityLut
  int32_t tableVersion;              // 1.2
  char instanceUid[66];              // 4.0
  DBrecordRef seriesRef;             // 5.12-5.14 (link 9)
  DBrecordRef imageRef;              // 5.48-5.50 (link 13)
  DBrecordRef importInfoRef;         // 5.51-5.53 (link 18)
  int32_t lutNumber;                 // 36.0
  float rescaleIntercept;            // 22.14
  float rescaleSlope;                // 22.15
  char rescaleType[66];              // 37.0 ("KVT_LUT": table in the file)
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  char retrieveAETitle[18];          // 3.0
  char storageFileSetId[18];         // 3.1
  char storageFileSetUid[66];        // 3.2
  char associatedFile[256];          // 3.5
  int32_t dataOffset;                // 3.6
  int32_t dataLength;                // 3.7
  seriesOB *series;                  // parent (link 9)
  imageOB *image;                    // parent (link 13)
  importInfoOB *importInfo;          // link 18
};

struct voiLutOB : DBobject {         // 54 VoiLut
  int32_t tableVersion;              // 1.2
  char instanceUid[66];              // 4.0
  DBrecordRef seriesRef;             // 5.12-5.14 (link 8)
  DBrecordRef imageRef;              // 5.48-5.50 (link 12)
  DBrecordRef importInfoRef;         // 5.51-5.53 (link 17)
  int32_t lutNumber;                 // 36.0 (999: table in the file)
  int32_t nbWindows;                 // 36.1
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  char retrieveAETitle[18];          // 3.0
  char storageFileSetId[18];         // 3.1
  char storageFileSetUid[66];        // 3.2
  char associatedFile[256];          // 3.5
  int32_t dataOffset;                // 3.6
  int32_t dataLength;                // 3.7
  seriesOB *series;                  // parent (link 8)
  imageOB *image;                    // parent (link 12)
  importInfoOB *importInfo;          // link 17
  voiLutMultipleOB *windows;         // owned list (type 68), one per window
};

struct voiLutMultipleOB : DBobject { // 68 VoiLutMultiple
  DBrecordRef voiLutRef;
  int32_t tableVersion;
  int32_t lineNumber;                // 36.4
  float windowCenter;                // 36.2
  float windowWidth;                 // 36.3
};

// One colour table of a palette LUT: its descriptor and where its data lies in
// the image file.
struct DBlutTable {
  int32_t entries;                   // descriptor value 1 (0 read as 65536)
  int32_t firstMapped;               // descriptor value 2
  int32_t bits;                      // descriptor value 3
  int32_t dataOffset;
  int32_t dataLength;
};

struct lutOB : DBobject {            // 2 Lut
  int32_t tableVersion;
  char instanceUid[66];
  char associatedFile[98];           // key text of the image it belongs to (link 23)
  char paletteForm[66];              // "SEGMENTED DATA" for a segmented palette
  DBlutTable red;
  DBlutTable green;
  DBlutTable blue;
  char archiveDate[20];
  char archiveMedia[34];
};

struct importInfoOB : DBobject {     // 69 ImportInfo (no station id, no table version)
  char messageType[18];              // 38.0
  char byteOrdering[18];             // 38.1
  char abstractSyntax[66];           // 38.2
  char transferSyntax[66];           // 38.3
  void *buffer;                      // owned, freed on the last release
};

struct overlayOB : DBobject {        // 50 Overlay
  int32_t tableVersion;
  char instanceUid[66];              // 4.0
  int32_t overlayNumber;             // 34.0
  char overlayDate[20];              // 34.1
  char overlayTime[10];              // 34.2
  int32_t nbOverlayPlanes;           // 34.3
  int32_t numberOfFrames;            // 28.42
  int32_t imageFrameOrigin;          // 34.11
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  char retrieveAETitle[18];          // 3.0
  char storageFileSetId[18];         // 3.1
  char storageFileSetUid[66];        // 3.2
  char associatedFile[256];          // 3.5
  seriesOB *series;                  // parent (link 7)
  studyOB *study;                    // parent (link 28)
  importInfoOB *importInfo;          // owned (link 15)
  overlayMultipleOB *planes;         // owned list (type 70)
  DBrecordRef seriesRef;             // keys of the parents (links 7, 28, 15)
  DBrecordRef studyRef;
  DBrecordRef importInfoRef;
};

struct overlayMultipleOB : DBobject {  // 70 OverlayMultiple: one overlay plane
  int32_t parentObjectType;          // 48 when linked to an image (link 11)
  DBrecordRef parentRef;
  int32_t lineNumber;                // serial number (1, 2, ...)
  int32_t lines;                     // 28.46, overlay rows
  int32_t columns;                   // 28.47
  char overlayType[18];              // 34.6
  int32_t originRow;                 // 34.7
  int32_t originColumn;              // 34.8
  int32_t bitsAllocated;             // 22.8
  int32_t bitPosition;               // 34.9
  char label[66];                    // 34.10
  int32_t dataOffset;                // 3.6
  int32_t dataLength;                // 3.7
  char dataVR[4];                    // "OB" or "OW"
  int32_t numberOfFrames;            // 28.42
  int32_t imageFrameOrigin;          // 34.11
};

struct curveOB : DBobject {          // 37 Curve
  int32_t tableVersion;
  char instanceUid[66];              // 4.0
  int32_t curveNumber;               // 35.0
  char curveDate[20];                // 35.1
  char curveTime[10];                // 35.2
  int32_t dimensions;                // 35.3
  int32_t numberOfPoints;            // 35.4
  char typeOfData[18];               // 35.5
  int32_t dataValueRepresentation;   // 35.6
  char axisUnits[6][18];             // 35.7
  char axisLabels[6][18];            // 35.8
  float minimumCoordinate[6];        // 35.9
  float maximumCoordinate[6];        // 35.10
  float rangeMinimum[6];             // 35.11
  float rangeMaximum[6];             // 35.12
  char description[66];              // 35.13
  char label[66];                    // 35.14
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  char retrieveAETitle[18];          // 3.0
  char storageFileSetId[18];         // 3.1
  char storageFileSetUid[66];        // 3.2
  char associatedFile[256];          // 3.5
  int32_t dataOffset;                // 3.6
  int32_t dataLength;                // 3.7
  seriesOB *series;                  // parent (link 6)
  imageOB *image;                    // parent (link 10)
  studyOB *study;                    // parent (link 29)
  importInfoOB *importInfo;          // owned (link 16)
  curveMultipleOB *rows;             // owned list (type 80)
  DBrecordRef seriesRef;             // keys of the parents (links 6, 10, 29, 16)
  DBrecordRef imageRef;
  DBrecordRef studyRef;
  DBrecordRef importInfoRef;
};

struct curveMultipleOB : DBobject {  // 80 CurveMultiple
  DBrecordRef curveRef;
  int32_t tableVersion;
  int32_t lineNumber;
  char value[66];
};

struct otherObjectOB : DBobject {    // 52 OtherObject
  int32_t tableVersion;
  char instanceUid[66];              // 4.0
  char sopClassUid[66];
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  char associatedFile[256];          // 3.5
  int32_t dataOffset;                // 3.6
  int32_t dataLength;                // 3.7
  seriesOB *series;                  // parent (link 19)
  importInfoOB *importInfo;          // link 20
  DBrecordRef seriesRef;             // keys of the parents (links 19, 20)
  DBrecordRef importInfoRef;
};

// ---------------------------------------------------------------------------
// Documents: texts and sounds, results, interpretations, approvals, datalists,
// private data, presentation states, key image notes

struct textOB : DBobject {           // 7 Text; Sound (6) records share this layout
  char format[66];                   // 49.0 ("WAVE" for a sound)
  DBrecordRef studyRef;              // 5.6-5.8 (link 24 / 25)
  char text[256];                    // 49.1
  char archiveDate[20];              // 3.3
  char archiveMedia[34];             // 3.4
  DBobject *parent;                  // parent record (the study)
  char instanceUid[66];              // 4.0
  DBrecordRef interpretationRef;     // 5.60-5.62 (link 32 / 33)
  DBrecordRef importInfoRef;         // 5.51-5.53
  char interpretationTypeId[18];     // 48.4
  char interpretationStatusId[18];   // 48.5
  interpretationOB *interpretation;  // owned, holds its results
  importInfoOB *importInfo;          // owned
  privateDataOB *privateData;        // owned
  char interpretationDate[20];       // 48.0
  char interpretationTime[10];       // 48.1
};
typedef textOB soundOB;              // 6 Sound

struct resultsOB : DBobject {        // 84 Results
  DBrecordRef studyRef;              // 5.6-5.8 (link 30)
  char instanceUid[66];              // 4.0
  char resultDate[20];               // 47.0
  char resultTime[10];               // 47.1
  char instanceCreatorUid[66];       // 47.2
  char resultId[34];                 // 47.3
  char resultIdIssuer[66];           // 47.4
  studyOB *study;                    // parent (link 30)
};

struct interpretationOB : DBobject { // 85 Interpretation
  DBrecordRef resultsRef;            // 5.63-5.65 (link 31)
  char instanceUid[66];              // 4.0
  char interpretationDate[20];       // 48.0
  char interpretationTime[10];       // 48.1
  char instanceCreatorUid[66];       // 47.2
  char interpretationId[34];         // 48.2
  char interpretationIdIssuer[66];   // 48.3
  char typeId[18];                   // 48.4
  char statusId[18];                 // 48.5
  char recordedDate[20];             // 48.6
  char recordedTime[10];             // 48.7
  char recorder[66];                 // 48.8
  char referenceSound[66];           // 48.9
  char transcriptionDate[20];        // 48.10
  char transcriptionTime[10];        // 48.11
  char transcriber[66];              // 48.12
  char interpretationText[1026];     // 48.13
  char author[66];                   // 48.14
  resultsOB *results;                // link 31
};

struct approvalOB : DBobject {       // 86 Approval
  DBrecordRef interpretationRef;
  char approverName[66];
  char approvalDate[20];
  char approvalTime[10];
  interpretationOB *interpretation;  // parent (link 34)
};

struct datalistOB : DBobject {       // 32 Datalist
  char datalistType[66];             // 55.0
  char version[66];                  // 55.1
  DBrecordRef studyRef;              // 5.6-5.8
  DBrecordRef seriesRef;             // 5.12-5.14
  char instanceUid[66];              // 4.0
  char datalistFormat[26];           // 55.2
  char text[258];                    // 55.3
  char tags[10][34];                 // Tag_0 .. Tag_9
  char tagValues[10][130];           // TagValue_0 .. TagValue_9
  char archiveDate[20];
  char archiveMedia[34];
  seriesOB *series;                  // parent (link 26)
  studyOB *study;                    // parent (link 27)
};

struct privateDataOB : DBobject {    // 33 PrivateData
  int32_t parentObjectType;          // 7 or 9 (links 36, 37)
  DBrecordRef parentRef;             // ObjectSystemID, ObjectCreationDate, Object
  DBrecordRef privateTagNameRef;
  char keywords[10][82];             // ten keyword slots
};

struct referencedSOPOB : DBobject {  // 91 ReferencedSOP
  int32_t parentObjectType;          // 92 or 90 (links 39, 43)
  DBrecordRef parentRef;             // ObjectSystemID, ObjectCreationDate, Object
  char category[18];
  char studyInstanceUid[66];
  char seriesInstanceUid[66];
  char sopClassUid[66];
  char sopInstanceUid[66];
};

struct presentationStateOB : DBobject {  // 92 PresentationState
  char instanceUid[66];              // 4.0
  DBrecordRef seriesRef;             // 5.12-5.14
  int32_t objectNumber;              // 5.66
  char label[26];                    // 51.0
  char description[66];              // 51.1
  char creationDateText[20];         // 51.2
  char creationTime[10];             // 51.3
  char creatorName[66];              // 51.4
  importInfoOB *importInfo;          // owned (link 40)
  referencedSOPOB *referencedSops;   // owned list (type 91)
  seriesOB *series;                  // parent (link 38)
  char archiveDate[20];
  char archiveMedia[34];
  DBrecordRef importInfoRef;         // key of its import information (link 40)
};

struct keyImageNoteOB : DBobject {   // 90 KeyImageNote
  DBrecordRef studyRef;              // 5.6-5.8
  char instanceUid[66];              // 4.0
  char contentDate[20];              // 52.0
  char contentTime[10];              // 52.1
  char conceptName[34];              // 52.2
  referencedSOPOB *referencedSops;   // owned list (type 91)
  DBrecordRef seriesRef;             // 5.12-5.14
  int32_t objectNumber;              // 5.66
  char description[258];             // 29.8
  char observationDate[20];          // 52.3
  char observationTime[10];          // 52.4
  char observerName[130];            // 52.5
  importInfoOB *importInfo;          // owned (link 44)
  studyOB *study;                    // parent (link 41)
  seriesOB *series;                  // parent (link 42)
  char archiveDate[20];
  char archiveMedia[34];
  DBrecordRef importInfoRef;         // key of its import information (link 44)
};

// ---------------------------------------------------------------------------
// Database bookkeeping: system, resources, datasets, files and archive media.
// Several of these tables have key columns of their own instead of the header's
// SystemID, CreationDate and number (see DBkeys.h).

struct systemOB : DBobject {         // 22 System: key SY.SystemID.NetworkID.Release
  char networkId[66];                // (SystemID is the header's systemId)
  int32_t release;
};

struct resourcesOB : DBobject {      // 21 Resources: key RE.ResourceName
  char resourceName[66];
  char value[258];
};

struct datasetOB : DBobject {        // 23 Dataset
  int32_t tableVersion;
  char name[66];
};

struct objectFileOB : DBobject {     // 35 ObjectFile
  int32_t describedType;
  DBrecordRef objectRef;
  char fileName[258];
};

struct multDirOB : DBobject {        // 71 MultDir: key MT.MediaType.Machine.MountPoint.Link
  char mediaType[34];
  char machine[66];
  char mountPoint[258];
  char link[34];
  int32_t minimumSpace;
};

struct oraFileOB : DBobject {        // 73 OraFile: key XX.FileNameID
  char fileNameId[66];
  char localPath[258];               // the local file is owned: deleted on the last release
};

// FileAttributes (83) and Persistence (78): key code.ObjectType.ObjectSystemID.
// ObjectCreationDate.Object, the key of the record they describe.
struct fileAttributesOB : DBobject { // 83 FileAttributes
  int32_t describedType;             // ObjectType
  DBrecordRef describedRef;          // ObjectSystemID, ObjectCreationDate, Object
  int32_t fileSize;
};

struct persistenceOB : DBobject {    // 78 Persistence
  int32_t describedType;
  DBrecordRef describedRef;
  char persistenceDate[20];
};

struct fileBackupOB : DBobject {     // 88 FileBackup: key FB.ObjectType.ObjectSystemID.ObjectCreationDate.Object.ArchiveMedia
  int32_t describedType;
  DBrecordRef describedRef;
  char archiveMedia[34];
};

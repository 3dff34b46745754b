// The field dump page. Field names are the database's column names; a field
// this system's records do not keep is listed with an empty value, so that
// every kind shows the same rows.
#include "Sl/SLsecret.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Sl/SLfields.h"
#include "Sl/SLinfoIds.h"
#include "Sl/SLresources.h"
#include "objects/OBhub.h"
#include "objects/OBlut.h"
#include "ui/QyUIIconMenu.h"

// Fills a two-column list with the field names and values of one database record when the dialog
// opens. OnInitDialog picks a dump method by object type; that method writes the record's own rows
// and then headed blocks for records attached to it. All rows end in addRow, which advances a
// counter passed by reference through the whole chain, so blocks follow one another without gaps.
// The image and VOI LUT dumps also call completion functions on their records before reading what
// may depend on them.
IMPLEMENT_DYNCREATE(CSLsecret, CPropertyPage)

namespace {

// Widths at creation. Once a record is dumped both columns are sized again, so these stay in force
// when the page has no record.
constexpr int kNameWidth = 150, kValueWidth = 200;
// The theme texture flag of a tabbed page.
constexpr DWORD kTabTexture = 6;
constexpr char kHeadingName[] = "----------------------------------------------";  // 46
constexpr char kHeadingRule[] = "-------------------------";                       // 25

// The size of a text slot; a pointer (an owned text) is refused.
template <size_t N>
constexpr size_t slotSize(const char (&)[N]) {
  // The bound includes the place of the terminator: a char[17] gives 17. AddTextRow uses it as the
  // limit of its search for the end of the text.
  return N;
}

// Hands each member of a chain to f as a T; a null head makes no calls. The cast is unchecked, so
// the chain must hold only records of type T. The next pointer is read after f returns, so f must
// not free or unlink its record.
template <class T>
void forEach(T *head, auto f) {
  for (DBobject *r = head; r; r = r->next) f(static_cast<T *>(r));
}

}  // namespace

// Rows of one record: a plain field, a text slot, an owned text, a real, a
// record reference as its three key columns, and a field kept elsewhere or
// not at all.
#define INT_ROW(name, v) AddIntRow(name, (v), row)
// The row macros use the variable row of the surrounding method and call this class's members.
// They carry no closing semicolon, so the one-call macros can stand as an unbraced branch before
// an else.
#define TEXT_ROW(name, v) AddTextRow(name, (v), slotSize(v), row)
// A pointer's type tells no length, so the limit of an owned text has to be given by hand.
#define OWNED_ROW(name, v, size) AddTextRow(name, DBownedText(v), size, row)
#define REAL_ROW(name, v) AddRealRow(name, (v), row)
// The names are joined literals: REF_ROWS("Study", r) lists StudySystemID, StudyCreationDate and
// Study. The macro is three statements, so under an if it needs braces, and ref is evaluated three
// times. It reads the key kept in the referring record, so the referenced record need not be
// loaded.
#define REF_ROWS(name, ref)                          \
  TEXT_ROW(name "SystemID", (ref).systemId);         \
  TEXT_ROW(name "CreationDate", (ref).creationDate); \
  INT_ROW(name, (ref).number)
// Keeps the row of a field that has no member to read. NO_TEXT leaves the value empty, while
// NO_INT lists 0, which looks the same as a stored zero.
#define NO_TEXT(name) addRow(name, "", row)
#define NO_INT(name) INT_ROW(name, 0)

// The dump runs inside OnInitDialog, so m_record has to be set before the page is shown. No
// reference is taken on it here, so the record must stay alive until that method returns.
CSLsecret::CSLsecret() : CPropertyPage(IDD_SL_FIELD_DUMP, 0, 48) {}

// Ties m_list to its control. The base OnInitDialog runs this exchange, which is why that call
// comes first there: before it m_list has no window and no row can be added.
void CSLsecret::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_SL_FIELD_LIST, m_list);
}

BOOL CSLsecret::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  QyUIthemeApi *theme = QyUIgetThemeApi();
  // Made only when the theme functions are present and a theme is active; otherwise the page keeps
  // its plain background.
  if (theme && theme->IsThemeActive()) theme->EnableThemeDialogTexture(m_hWnd, kTabTexture);
  if (!m_list.m_hWnd) return TRUE;
  m_list.InsertColumn(0, SLloadString(IDS_SL_FIELD_COLUMN), LVCFMT_LEFT, kNameWidth);
  m_list.InsertColumn(1, SLloadString(IDS_SL_VALUE_COLUMN), LVCFMT_LEFT, kValueWidth);
  if (!m_record) return TRUE;
  // The next free row. Each dump method leaves it one past its last row, so nested dumps go on
  // where the caller stopped.
  int row = 0;
  // The static_cast checks nothing, so objectType must match the real kind of the record. A kind
  // without a case here, such as an equipment record given directly, leaves the list empty;
  // equipment is listed as part of its series.
  switch (m_record->objectType) {
    case DB_Series:
      DumpSeries(static_cast<seriesOB *>(m_record), row);
      break;
    case DB_Text:
      DumpText(static_cast<textOB *>(m_record), row);
      break;
    case DB_Patient:
      DumpPatient(static_cast<patientOB *>(m_record), row);
      break;
    case DB_Study:
      DumpStudy(static_cast<studyOB *>(m_record), row);
      break;
    case DB_Image:
      DumpImage(static_cast<imageOB *>(m_record), row);
      break;
    case DB_KeyImageNote:
      DumpKeyImageNote(static_cast<keyImageNoteOB *>(m_record), row);
      break;
    default:
      break;
  }
  m_list.SetOwnerDrawRows(m_list.GetOwnerDrawRows() | CListCtrlEx::kOwnerDrawRows);
  // Done after the last row is in, so that the widths can follow the longest name and value.
  m_list.AutoSizeColumns(0);
  m_list.AutoSizeColumns(1);
  return TRUE;
}

// --- rows -------------------------------------------------------------------------------

void CSLsecret::addRow(const char *name, const char *value, int &row) {
  // Every row of the page is written here. Without a list window nothing happens and row stays as
  // it is. InsertItem answers the index the item really got, or -1 on failure, so the value goes
  // to at and not to row.
  if (!m_list.m_hWnd) return;
  int at = m_list.InsertItem(row, name);
  if (at >= 0) m_list.SetItemText(at, 1, value);
  // Advances after a failed insertion too. A list control appends an item whose index lies past
  // its end, so later rows still come in order.
  ++row;
}

void CSLsecret::AddIntRow(const char *name, int32_t value, int &row) {
  addRow(name, std::to_string(value).c_str(), row);
}

// Widening keeps the sign: -1 is listed as -1 and not as 65535.
void CSLsecret::AddShortRow(const char *name, int16_t value, int &row) {
  AddIntRow(name, value, row);
}

// Six decimals whatever the size: 0.5 is listed as 0.500000 and 0.0000001 as 0.000000. The buffer
// holds 63 characters and the terminator; snprintf cuts longer texts, those of positive values
// with more than 56 digits before the point.
void CSLsecret::AddRealRow(const char *name, double value, int &row) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  addRow(name, text, row);
}

// The search for the end stops at size, because a slot filled to its last byte has no terminator:
// 16 characters in a char[16] are listed in full and nothing behind them is read. The string copy
// adds the terminator addRow needs. A null pointer gives an empty value.
void CSLsecret::AddTextRow(const char *name, const char *value, size_t size, int &row) {
  addRow(name, value ? std::string(value, strnlen(value, size)).c_str() : "", row);
}

// Takes three rows: with row at 10 the rules go to 10 and 12, the text to 11, and the next field
// lands on 13. The text stands in the value column, and a null text leaves it empty.
void CSLsecret::AddHeading(const char *text, int &row) {
  addRow(kHeadingName, kHeadingRule, row);
  addRow(kHeadingName, text ? text : "", row);
  addRow(kHeadingName, kHeadingRule, row);
}

// Lists the fields of the DBobject base under their column names: connexion is sourceId, release
// is layoutNumber and nbPointer is refCount, the reference count at the moment of the dump.
// withObjectId adds the key text; patients, studies, their multiples and the study archives go
// without it.
void CSLsecret::header(const DBobject *r, bool withObjectId, int &row) {
  INT_ROW("objectType", r->objectType);
  AddShortRow("connexion", r->sourceId, row);
  AddShortRow("release", r->layoutNumber, row);
  INT_ROW("nbPointer", r->refCount);
  if (withObjectId) TEXT_ROW("objectID", r->keyText);
  TEXT_ROW("SystemID", r->systemId);
  TEXT_ROW("CreationDate", r->creationDate);
}

// --- patient ----------------------------------------------------------------------------

void CSLsecret::DumpPatient(patientOB *p, int &row) {
  // Fields are listed whether or not they hold a value, so the rows of any two patients line up
  // until the first PatientMultiple block.
  if (!p) return;
  header(p, false, row);
  INT_ROW("Patient", p->number);
  TEXT_ROW("StationID", p->stationId);
  // PatientName shows the family name alone; the other name parts follow further down. Each of the
  // five is an owned text, read up to the part size.
  OWNED_ROW("PatientName", p->familyName, DB_PERSON_NAME_PART_SIZE);
  TEXT_ROW("PatientID", p->patientId);
  TEXT_ROW("PatientBirthdate", p->birthDate);
  TEXT_ROW("PatientSex", p->sex);
  TEXT_ROW("PatientMaidenName", p->maidenName);
  INT_ROW("PatientSize", p->size);
  INT_ROW("PatientWeight", p->weight);
  TEXT_ROW("PatientAdress", p->address);
  TEXT_ROW("InsurancePlanID", p->insurancePlanId);
  TEXT_ROW("ModificationDate", p->modificationDate);
  INT_ROW("TableVersion", p->tableVersion);
  TEXT_ROW("Orphan", p->orphan);
  TEXT_ROW("DicomInstanceUID", p->instanceUid);
  NO_TEXT("PatientNameKey");
  NO_TEXT("PatientIDKey");
  NO_TEXT("PatientMaidenNameKey");
  NO_TEXT("PatientNameSound");
  OWNED_ROW("PatientFirstName", p->firstName, DB_PERSON_NAME_PART_SIZE);
  OWNED_ROW("PatientMiddleName", p->middleName, DB_PERSON_NAME_PART_SIZE);
  OWNED_ROW("PatientPrefixName", p->prefixName, DB_PERSON_NAME_PART_SIZE);
  OWNED_ROW("PatientSuffixName", p->suffixName, DB_PERSON_NAME_PART_SIZE);
  TEXT_ROW("PatientBirthTime", p->birthTime);
  TEXT_ROW("CountryOfResidence", p->countryOfResidence);
  TEXT_ROW("RegionOfResidence", p->regionOfResidence);
  TEXT_ROW("PatientMotherBirthName", p->motherBirthName);
  TEXT_ROW("IssuerOfPatientID", p->issuerOfPatientId);
  TEXT_ROW("MedicalRecordLocator", p->medicalRecordLocator);
  TEXT_ROW("MilitaryRank", p->militaryRank);
  TEXT_ROW("BranchOfService", p->branchOfService);
  TEXT_ROW("SmokingStatus", p->smokingStatus);
  INT_ROW("PregnancyStatus", p->pregnancyStatus);
  TEXT_ROW("LastMenstrualDate", p->lastMenstrualDate);
  TEXT_ROW("SpecialNeeds", p->specialNeeds);
  TEXT_ROW("PatientState", p->patientState);
  // The count is listed as stored and does not steer the loop below: all telephone rows are
  // written even when it is 0.
  INT_ROW("NbPatientTelephoneNumbers", p->nbTelephoneNumbers);
  static const char *const kPhones[] = {"PatientTelephoneNumber[0]", "PatientTelephoneNumber[1]",
                                        "PatientTelephoneNumber[2]", "PatientTelephoneNumber[3]",
                                        "PatientTelephoneNumber[4]", "PatientTelephoneNumber[5]"};
  // The record keeps five numbers; the sixth row stays empty.
  for (int i = 0; i < 6; ++i) {
    // The test keeps i = 5 from reading past telephoneNumbers. A change to either limit has to
    // follow the size of that array and the number of names in kPhones.
    if (i < 5)
      TEXT_ROW(kPhones[i], p->telephoneNumbers[i]);
    else
      NO_TEXT(kPhones[i]);
  }
  INT_ROW("NbPatientOtherNames", p->nbOtherNames);
  static const char *const kOtherNames[] = {"PatientOtherName[0]", "PatientOtherName[1]",
                                            "PatientOtherName[2]", "PatientOtherName[3]"};
  for (int i = 0; i < 4; ++i) {
    // Indexes 0 to 2 are read from the record; i = 3 lists PatientOtherName[3] with an empty
    // value. The other ids below are split the same way.
    if (i < 3)
      TEXT_ROW(kOtherNames[i], p->otherNames[i]);
    else
      NO_TEXT(kOtherNames[i]);
  }
  INT_ROW("NbPatientOtherIDs", p->nbOtherIds);
  static const char *const kOtherIds[] = {"PatientOtherID[0]", "PatientOtherID[1]",
                                          "PatientOtherID[2]", "PatientOtherID[3]"};
  for (int i = 0; i < 4; ++i) {
    if (i < 3)
      TEXT_ROW(kOtherIds[i], p->otherIds[i]);
    else
      NO_TEXT(kOtherIds[i]);
  }
  INT_ROW("NbMedicalAlerts", p->nbMedicalAlerts);
  INT_ROW("NbContrastAllergies", p->nbContrastAllergies);
  TEXT_ROW("PatientPermanentID", p->permanentId);
  TEXT_ROW("PatientComment", p->comment);
  int n = 0;
  // Headings count from 0 in chain order, while LineNumber shows what the record stores; the two
  // need not agree. forEach takes the lambda by value, but n and row are captured by reference, so
  // both carry on from call to call.
  forEach(p->multiples, [&](patientMultipleOB *m) {
    char heading[48];
    std::snprintf(heading, sizeof heading, "PatientMultiple %d", n++);
    AddHeading(heading, row);
    header(m, false, row);
    INT_ROW("PatientMultiple", m->number);
    TEXT_ROW("StationID", m->stationId);
    REF_ROWS("Patient", m->patientRef);
    INT_ROW("TableVersion", m->tableVersion);
    INT_ROW("LineNumber", m->lineNumber);
    // The alert and allergy texts are kept in the multiples; the patient rows above give just
    // their counts.
    TEXT_ROW("MedicalAlert", m->medicalAlert);
    TEXT_ROW("ContrastAllergy", m->contrastAllergy);
  });
}

// --- study ------------------------------------------------------------------------------

void CSLsecret::DumpStudy(studyOB *s, int &row) {
  // Lists the study's own fields, then three chains in fixed order: multiples, archives,
  // procedures. An empty chain adds neither rows nor a heading.
  if (!s) return;
  header(s, false, row);
  INT_ROW("Study", s->number);
  TEXT_ROW("StationID", s->stationId);
  TEXT_ROW("StudyTime", s->studyTime);
  TEXT_ROW("Modality", s->modality);
  TEXT_ROW("Manufacturer", s->manufacturer);
  TEXT_ROW("InstitutionID", s->institutionId);
  TEXT_ROW("ReferringPhysician", s->referringPhysician);
  TEXT_ROW("NetworkID", s->networkId);
  TEXT_ROW("ProcedureDesc", s->procedureDesc);
  TEXT_ROW("InstitutionalDept", s->institutionalDept);
  TEXT_ROW("AttendingPhysician", s->attendingPhysician);
  TEXT_ROW("Radiologist", s->radiologist);
  TEXT_ROW("OperatorID", s->operatorId);
  REF_ROWS("Patient", s->patientRef);
  REF_ROWS("MainProtocol", s->mainProtocolRef);
  INT_ROW("MainSequenceNb", s->mainSequenceNb);
  INT_ROW("MainCurrentIndex", s->mainCurrentIndex);
  TEXT_ROW("Owner", s->owner);
  INT_ROW("TableVersion", s->tableVersion);
  TEXT_ROW("Orphan", s->orphan);
  TEXT_ROW("DicomInstanceUID", s->instanceUid);
  REF_ROWS("Visit", s->visitRef);
  TEXT_ROW("StudyUID", s->studyInstanceUid);
  TEXT_ROW("StudyDate", s->studyDate);
  TEXT_ROW("StudyID", s->studyId);
  // The accession number appears twice: here the integer member, at AccessionNumberStr the text
  // member. A number with letters or leading zeros can be seen in full only there.
  INT_ROW("AccessionNumber", s->accessionNumber);
  TEXT_ROW("StudyReadDate", s->readDate);
  TEXT_ROW("StudyReadTime", s->readTime);
  INT_ROW("PatientSize", s->patientSize);
  INT_ROW("PatientWeight", s->patientWeight);
  TEXT_ROW("Occupation", s->occupation);
  TEXT_ROW("StudyIDIssuer", s->studyIdIssuer);
  INT_ROW("OtherStudyNumber", s->otherStudyNumber);
  TEXT_ROW("StudyStatusID", s->statusId);
  TEXT_ROW("StudyPriorityID", s->priorityId);
  TEXT_ROW("ScheduledStudyStartDate", s->scheduledStartDate);
  TEXT_ROW("ScheduledStudyStartTime", s->scheduledStartTime);
  TEXT_ROW("ScheduledStudyStopDate", s->scheduledStopDate);
  TEXT_ROW("ScheduledStudyStopTime", s->scheduledStopTime);
  TEXT_ROW("ScheduledStudyLocation", s->scheduledLocation);
  TEXT_ROW("ReasonForStudy", s->reasonForStudy);
  TEXT_ROW("RequestingPhysician", s->requestingPhysician);
  TEXT_ROW("RequestingService", s->requestingService);
  TEXT_ROW("RequestedProcedureDescription", s->requestedProcedureDescription);
  TEXT_ROW("RequestedContrastAgent", s->requestedContrastAgent);
  TEXT_ROW("StudyArrivalDate", s->arrivalDate);
  TEXT_ROW("StudyArrivalTime", s->arrivalTime);
  TEXT_ROW("StudyCompletionDate", s->completionDate);
  TEXT_ROW("StudyCompletionTime", s->completionTime);
  TEXT_ROW("StudyVerifiedDate", s->verifiedDate);
  TEXT_ROW("StudyVerifiedTime", s->verifiedTime);
  INT_ROW("SeriesInStudy", s->seriesInStudy);
  INT_ROW("AcquisitionsInStudy", s->acquisitionsInStudy);
  INT_ROW("NbLocation", s->nbLocations);
  INT_ROW("NbPhysicianReading", s->nbPhysiciansReading);
  INT_ROW("NbPhysicianOfRecord", s->nbPhysiciansOfRecord);
  TEXT_ROW("AccessionNumberStr", s->accessionNumberText);
  NO_INT("StudyArchiveStatus");
  INT_ROW("ArchiveStatus", s->archiveStatus);
  NO_INT("RowVersion");
  TEXT_ROW("VisitID", s->visitId);
  TEXT_ROW("StudyArchiveStatusDate", s->archiveStatusDate);
  TEXT_ROW("StudyComment", s->comment);
  char heading[48];
  int n = 0;
  forEach(s->multiples, [&](studyMultipleOB *m) {
    std::snprintf(heading, sizeof heading, "StudyMultiple %d", n++);
    AddHeading(heading, row);
    header(m, false, row);
    INT_ROW("StudyMultiple", m->number);
    TEXT_ROW("StationID", m->stationId);
    REF_ROWS("Study", m->studyRef);
    INT_ROW("TableVersion", m->tableVersion);
    INT_ROW("LineNumber", m->lineNumber);
    TEXT_ROW("Location", m->location);
    TEXT_ROW("PhysicianReading", m->physicianReading);
    TEXT_ROW("PhysicianOfRecord", m->physicianOfRecord);
  });
  // Numbering starts over for each chain: the first archive is StudyArchive 0 even after three
  // multiples.
  n = 0;
  forEach(s->archives, [&](studyArchiveOB *a) {
    std::snprintf(heading, sizeof heading, "StudyArchive %d", n++);
    AddHeading(heading, row);
    header(a, false, row);
    INT_ROW("StudyArchive", a->number);
    REF_ROWS("Study", a->studyRef);
    INT_ROW("Kind", a->kind);
    INT_ROW("ObjectKind", a->objectKind);
    REF_ROWS("Media", a->mediaRef);
    TEXT_ROW("MultdirMediaType", a->multdirMediaType);
    TEXT_ROW("ArchiveDate", a->archiveDate);
    TEXT_ROW("ArchiveTime", a->archiveTime);
    NO_INT("RowVersion");
  });
  n = 0;
  forEach(s->procedures, [&](studyProcedureOB *p) {
    std::snprintf(heading, sizeof heading, "StudyProcedure %d", n++);
    AddHeading(heading, row);
    header(p, true, row);
    INT_ROW("StudyProcedure", p->number);
    REF_ROWS("Study", p->studyRef);
    INT_ROW("Kind", p->kind);
    TEXT_ROW("ProcedureID", p->procedureId);
    TEXT_ROW("ProcedureDesc", p->procedureDesc);
    TEXT_ROW("CodeValue", p->codeValue);
    TEXT_ROW("CodingScheme", p->codingScheme);
    TEXT_ROW("CodeMeaning", p->codeMeaning);
    TEXT_ROW("ProcName", p->procName);
    NO_INT("RowVersion");
  });
}

// --- series -----------------------------------------------------------------------------

void CSLsecret::DumpSeries(seriesOB *s, int &row) {
  // Reference rows are written whether or not the record is attached; the blocks for equipment,
  // protocol and frame of reference need the record itself. A key without its block thus means
  // that the record is not attached.
  if (!s) return;
  header(s, true, row);
  INT_ROW("Series", s->number);
  TEXT_ROW("StationID", s->stationId);
  REF_ROWS("Study", s->studyRef);
  TEXT_ROW("SeriesTime", s->seriesTime);
  TEXT_ROW("ScanningSequence", s->scanningSequence);
  REF_ROWS("AcqProtocol", s->acqProtocolRef);
  // Written by hand because the names do not share one stem: REF_ROWS would give
  // QualityControlSystemID where the row is called QualitySystemID.
  TEXT_ROW("QualitySystemID", s->qualityControlRef.systemId);
  TEXT_ROW("QualityCreationDate", s->qualityControlRef.creationDate);
  INT_ROW("QualityControl", s->qualityControlRef.number);
  REF_ROWS("Processing", s->processingRef);
  TEXT_ROW("PatientOrientation", s->patientOrientation);
  TEXT_ROW("Laterality", s->laterality);
  INT_ROW("Lines", s->lines);
  INT_ROW("Columns", s->columns);
  INT_ROW("ImagesInSeries", s->imagesInSeries);
  REAL_ROW("PixelSizeX", s->pixelSizeX);
  REAL_ROW("PixelSizeY", s->pixelSizeY);
  REAL_ROW("PixelSizeZ", s->pixelSizeZ);
  TEXT_ROW("CompressionCode", s->compressionCode);
  INT_ROW("BitsAllocated", s->bitsAllocated);
  INT_ROW("ImageBitsStored", s->bitsStored);
  INT_ROW("ImageHighBit", s->highBit);
  INT_ROW("PixelRepresentation", s->pixelRepresentation);
  INT_ROW("WindowCenter", s->windowCenter);
  INT_ROW("WindowWidth", s->windowWidth);
  INT_ROW("RescaleIntercept", s->rescaleIntercept);
  INT_ROW("RescaleSlope", s->rescaleSlope);
  REF_ROWS("Lut", s->lutRef);
  INT_ROW("MainProtocolIndex", s->mainProtocolIndex);
  INT_ROW("ProtocolSequenceNb", s->protocolSequenceNb);
  INT_ROW("EnergyIndex", s->energyIndex);
  INT_ROW("PhaseIndex", s->phaseIndex);
  INT_ROW("HeadNb", s->headNb);
  INT_ROW("TimeAcq", s->timeAcq);
  INT_ROW("MaxPixelValue", s->maxSeriesPixel);
  INT_ROW("MinPixelValue", s->minSeriesPixel);
  INT_ROW("AcqInSeries", s->acqInSeries);
  INT_ROW("StartAngle", s->startAngle);
  REAL_ROW("CenterOfRotation", s->centerOfRotation);
  INT_ROW("LastCycleTimeCurveID", s->lastCycleTimeCurveId);
  INT_ROW("UpdateCycleTime", s->updateCycleTime);
  INT_ROW("ReferenceTimeCycle", s->referenceTimeCycle);
  INT_ROW("EndCode", s->endCode);
  TEXT_ROW("ArchiveDate", s->archiveDate);
  TEXT_ROW("ArchiveMedia", s->archiveMedia);
  NO_TEXT("IrcID");
  NO_TEXT("DisplayID");
  NO_TEXT("LutID");
  NO_INT("LutType");
  NO_INT("CurrentImage");
  INT_ROW("TableVersion", s->tableVersion);
  TEXT_ROW("Orphan", s->orphan);
  TEXT_ROW("DicomInstanceUID", s->instanceUid);
  REF_ROWS("FrameOfRef", s->frameOfRefRef);
  REF_ROWS("Equipment", s->equipmentRef);
  // SmallModality shows modalityCode; the row called Modality further down shows the separate
  // member modality.
  TEXT_ROW("SmallModality", s->modalityCode);
  TEXT_ROW("SeriesInstanceUID", s->seriesInstanceUid);
  INT_ROW("SeriesNumber", s->seriesNumber);
  TEXT_ROW("SeriesDate", s->seriesDate);
  TEXT_ROW("ProtocolName", s->protocolName);
  TEXT_ROW("SeriesDescription", s->seriesDescription);
  TEXT_ROW("BodyPartExamined", s->bodyPartExamined);
  TEXT_ROW("PatientPosition", s->patientPosition);
  TEXT_ROW("RetrieveAETitle", s->retrieveAETitle);
  TEXT_ROW("StorageFileSetID", s->storageFileSetId);
  TEXT_ROW("StorageFileSetUID", s->storageFileSetUid);
  INT_ROW("NbOperatorName", s->nbOperatorsName);
  INT_ROW("NbPerformingPhysician", s->nbPerformingPhysicians);
  NO_INT("NbWindowLevels");
  TEXT_ROW("PartitionID", s->partitionId);
  INT_ROW("FileAccess", s->fileState);
  NO_INT("ToComplete");
  INT_ROW("HeartBeat", s->heartBeat);
  TEXT_ROW("Modality", s->modality);
  NO_TEXT("SecondArchiveDate");
  NO_TEXT("SecondArchiveMedia");
  TEXT_ROW("CalledAE", s->calledAE);
  TEXT_ROW("CallingAE", s->callingAE);
  // The caller writes the heading, so the test has to stand here: without it an absent record
  // would leave a heading with nothing below, as the null test inside DumpEquipment comes after
  // the heading.
  if (s->equipment) {
    AddHeading("Equipment", row);
    DumpEquipment(s->equipment, row);
  }
  if (s->acqProtocol) {
    AddHeading("AcqProtocol", row);
    DumpAcqProtocol(s->acqProtocol, row);
  }
  if (s->frameOfRef) {
    AddHeading("FrameOfRef", row);
    DumpFrameOfRef(s->frameOfRef, row);
  }
  forEach(s->localizers, [&](seriesLocalizerOB *l) {
    AddHeading("Localizer", row);
    DumpLocalizer(l, row);
  });
}

void CSLsecret::DumpEquipment(equipmentOB *e, int &row) {
  if (!e) return;
  header(e, true, row);
  INT_ROW("Equipment", e->number);
  TEXT_ROW("StationID", e->stationId);
  INT_ROW("TableVersion", e->tableVersion);
  TEXT_ROW("DicomInstanceUID", e->instanceUid);
  TEXT_ROW("Manufacturer", e->manufacturer);
  TEXT_ROW("InstitutionName", e->institutionName);
  TEXT_ROW("InstitutionAdress", e->institutionAddress);
  TEXT_ROW("StationName", e->stationName);
  TEXT_ROW("DepartmentName", e->departmentName);
  TEXT_ROW("ModelName", e->modelName);
  TEXT_ROW("DeviceSerialNumber", e->deviceSerialNumber);
  REAL_ROW("SpatialResolution", e->spatialResolution);
  INT_ROW("PixelPaddingValue", e->pixelPaddingValue);
  INT_ROW("NbLastCalibration", e->nbCalibrations);
  INT_ROW("NbSoftwareVersion", e->nbSoftwareVersions);
  NO_INT("RowVersion");
}

// The arrays set the number of rows, not the counts listed beside them: slots beyond
// nbProcessingIds or nbEnergyWindows are shown too.
void CSLsecret::DumpAcqProtocol(acqProtocolOB *a, int &row) {
  if (!a) return;
  header(a, true, row);
  INT_ROW("AcqProtocol", a->number);
  TEXT_ROW("StationID", a->stationId);
  TEXT_ROW("Name", a->name);
  TEXT_ROW("Version", a->version);
  INT_ROW("AcqType", a->acqType);
  INT_ROW("Lines", a->lines);
  INT_ROW("Columns", a->columns);
  INT_ROW("PixelRepresentation", a->pixelRepresentation);
  REF_ROWS("CamProtocol", a->camProtocolRef);
  INT_ROW("NbBatchProcessingInList", a->nbProcessingIds);
  // Each slot gets the literal label ProcessingID[i], so only its position tells it apart. The
  // reference in auto & keeps the array type; a plain auto would turn the slot into a pointer,
  // which slotSize refuses.
  for (auto &id : a->processingIds) TEXT_ROW("ProcessingID[i]", id);
  INT_ROW("NbEnergyWindow", a->nbEnergyWindows);
  // Each array is listed whole before the next one: with four slots in each, the center and the
  // width of slot 0 stand four rows apart.
  for (int32_t v : a->energyWindowCenters) INT_ROW("EnergyWindowCenter[i]", v);
  for (int32_t v : a->energyWindowWidths) INT_ROW("EnergyWindowWidth[i]", v);
  for (int32_t v : a->energyWindowImageNumbers) INT_ROW("EnergyWindowWImageNumber[i]", v);
  INT_ROW("KCountBySecToStart", a->kCountBySecToStart);
  INT_ROW("FloodCorrection", a->floodCorrection);
  INT_ROW("TimeSliceMarker", a->timeSliceMarker);
  INT_ROW("EnergyInBuffer", a->energyInBuffer);
  INT_ROW("NbKCountToStop", a->nbKCountToStop);
  for (int32_t v : a->nbTenthSecToStop) INT_ROW("NbTenthSecToStop[i]", v);
  INT_ROW("NbProjections", a->nbProjections);
  INT_ROW("StartAngle", a->startAngle);
  INT_ROW("RotationDirectionRange", a->rotationDirectionRange);
  INT_ROW("CircularOrEllypse", a->circularOrEllypse);
  INT_ROW("StopOrContinous", a->stopOrContinous);
  INT_ROW("NbPhases", a->nbPhases);
  INT_ROW("NbCyclesToStop", a->nbCyclesToStop);
  INT_ROW("PrioriTimeCycleWC", a->prioriTimeCycleWC);
  INT_ROW("PrioriTimeCycleWW", a->prioriTimeCycleWW);
  INT_ROW("PosterioriTimeCycleWC", a->posterioriTimeCycleWC);
  INT_ROW("PosterioriTimeCycleWW", a->posterioriTimeCycleWW);
  INT_ROW("AcqWb", a->acqWb);
  INT_ROW("NbGroups", a->nbGroups);
  for (int32_t v : a->nbImagesInGroup) INT_ROW("NbImagesInGroup[i]", v);
  for (int32_t v : a->delayBetweenImages) INT_ROW("DelayBetweenImages[i]", v);
  for (int32_t v : a->delayBetweenGroups) INT_ROW("DelayBetweenGroups[i]", v);
  for (auto &n : a->energyWindowNames) TEXT_ROW("EnergyWindowName[i]", n);
  for (auto &n : a->groupNames) TEXT_ROW("NameOfGroup[i]", n);
  INT_ROW("NumberOfImages", a->numberOfImages);
  for (int32_t v : a->detectorPositions) INT_ROW("DetectorPosition[i]", v);
  INT_ROW("TimePerFrames", a->timePerFrame);
  INT_ROW("AcqMode", a->acqMode);
  REAL_ROW("EllypseLongAxis", a->ellypseLongAxis);
  REAL_ROW("EllypseShortAxis", a->ellypseShortAxis);
  REAL_ROW("EllypseLongAxisAngle", a->ellypseLongAxisAngle);
  INT_ROW("Acq3D", a->acq3D);
  INT_ROW("AcqList", a->acqList);
  INT_ROW("NbCyclesAcquired", a->nbCyclesAcquired);
  REAL_ROW("OrganAngleX", a->organAngleX);
  REAL_ROW("OrganAngleY", a->organAngleY);
  REAL_ROW("OrganAngleZ", a->organAngleZ);
  // The generic acquisition values are not kept by this system's records.
  for (int i = 0; i < 15; ++i) NO_INT("AcqGenLongValue[i]");
  // Uses the real row so that the value reads 0.000000 like a stored real. With the integers above
  // and the texts below this makes forty rows.
  for (int i = 0; i < 15; ++i) REAL_ROW("AcqGenFloatValue[i]", 0.0);
  for (int i = 0; i < 10; ++i) NO_TEXT("AcqGenCharValue[i]");
  NO_INT("RowVersion");
}

void CSLsecret::DumpFrameOfRef(frameOfRefOB *f, int &row) {
  if (!f) return;
  header(f, true, row);
  INT_ROW("FrameOfRef", f->number);
  TEXT_ROW("StationID", f->stationId);
  INT_ROW("TableVersion", f->tableVersion);
  TEXT_ROW("DicomInstanceUID", f->instanceUid);
  TEXT_ROW("FrameOfReferenceUID", f->frameOfReferenceUid);
  TEXT_ROW("PositionReferenceIndicator", f->positionReferenceIndicator);
  NO_INT("RowVersion");
}

// DicomInstanceUID shows referencedUid, the UID the entry points to; the key of the entry itself
// is in the header rows.
void CSLsecret::DumpLocalizer(seriesLocalizerOB *l, int &row) {
  if (!l) return;
  header(l, true, row);
  INT_ROW("SeriesLocalizer", l->number);
  REF_ROWS("Series", l->seriesRef);
  INT_ROW("LineNumber", l->lineNumber);
  TEXT_ROW("DicomInstanceUID", l->referencedUid);
  INT_ROW("FrameNumber", l->frameNumber);
}

// --- image ------------------------------------------------------------------------------

void CSLsecret::DumpImage(imageOB *im, int &row) {
  // The MR block has to stay last, since the method returns early when its conditions fail; a
  // block placed after it would be missing for other images. The import and LUT blocks depend on
  // their own pointers alone.
  if (!im) return;
  header(im, true, row);
  INT_ROW("Image", im->number);
  TEXT_ROW("StationID", im->stationId);
  TEXT_ROW("DicomInstanceUID", im->instanceUid);
  REF_ROWS("Series", im->seriesRef);
  REF_ROWS("ImportInfo", im->importInfoRef);
  REF_ROWS("Lut", im->lutRef);
  INT_ROW("TableVersion", im->tableVersion);
  INT_ROW("ImageNumber", im->imageNumber);
  TEXT_ROW("PatientOrientationRows", im->patientOrientationRows);
  TEXT_ROW("PatientOrientationColumns", im->patientOrientationColumns);
  TEXT_ROW("ImageDate", im->imageDate);
  TEXT_ROW("ImageTime", im->imageTime);
  TEXT_ROW("ImageTypePixel", im->imageTypePixel);
  TEXT_ROW("ImageTypePatient", im->imageTypePatient);
  INT_ROW("AcquisitionNumber", im->acquisitionNumber);
  TEXT_ROW("AcquisitionDate", im->acquisitionDate);
  TEXT_ROW("AcquisitionTime", im->acquisitionTime);
  INT_ROW("ImagesInAcquisition", im->imagesInAcquisition);
  TEXT_ROW("LossyImageCompression", im->lossyImageCompression);
  REAL_ROW("PixelSpacingRow", im->pixelSpacingRow);
  REAL_ROW("PixelSpacingColumn", im->pixelSpacingColumn);
  REAL_ROW("ImageOrientationRowX", im->orientationRowX);
  REAL_ROW("ImageOrientationRowY", im->orientationRowY);
  REAL_ROW("ImageOrientationRowZ", im->orientationRowZ);
  REAL_ROW("ImageOrientationColumnX", im->orientationColumnX);
  REAL_ROW("ImageOrientationColumnY", im->orientationColumnY);
  REAL_ROW("ImageOrientationColumnZ", im->orientationColumnZ);
  REAL_ROW("ImagePositionX", im->positionX);
  REAL_ROW("ImagePositionY", im->positionY);
  REAL_ROW("ImagePositionZ", im->positionZ);
  REAL_ROW("ImageLocation", 0.0);  // not kept
  REAL_ROW("SliceThickness", im->sliceThickness);
  REAL_ROW("SliceLocation", im->sliceLocation);
  TEXT_ROW("ContrastAgent", im->contrastAgent);
  TEXT_ROW("ContrastRoute", im->contrastRoute);
  REAL_ROW("ContrastVolume", im->contrastVolume);
  TEXT_ROW("ContrastStartTime", im->contrastStartTime);
  TEXT_ROW("ContrastStopTime", im->contrastStopTime);
  REAL_ROW("ContrastTotalDose", im->contrastTotalDose);
  TEXT_ROW("ContrastIngredient", im->contrastIngredient);
  REAL_ROW("ContrastConcentration", im->contrastConcentration);
  REAL_ROW("FrameTime", im->frameTime);
  INT_ROW("StartTrim", im->startTrim);
  INT_ROW("StopTrim", im->stopTrim);
  INT_ROW("RecommendedDisplayFrameRate", im->recommendedDisplayFrameRate);
  INT_ROW("CineRate", im->cineRate);
  REAL_ROW("FrameDelay", im->frameDelay);
  REAL_ROW("EffectiveDuration", im->effectiveDuration);
  INT_ROW("ActualFrameDuration", im->actualFrameDuration);
  INT_ROW("PlaybackSequencing", im->playbackSequencing);
  INT_ROW("NumberOfFrames", im->numberOfFrames);
  TEXT_ROW("FrameIncrementPointer", im->frameIncrementPointer);
  INT_ROW("SamplesPerPixel", im->samplesPerPixel);
  TEXT_ROW("PhotometricInterpretation", im->photometricInterpretation);
  INT_ROW("Lines", im->lines);
  INT_ROW("Columns", im->columns);
  INT_ROW("BitsAllocated", im->bitsAllocated);
  INT_ROW("BitsStored", im->bitsStored);
  INT_ROW("HighBit", im->highBit);
  INT_ROW("PixelRepresentation", im->pixelRepresentation);
  INT_ROW("PlanarConfiguration", im->planarConfiguration);
  INT_ROW("PixelAspectRatioRow", im->pixelAspectRatioRow);
  INT_ROW("PixelAspectRatioColumn", im->pixelAspectRatioColumn);
  INT_ROW("SmallestPixel", im->minPixel);
  INT_ROW("LargestPixel", im->maxPixel);
  TEXT_ROW("ArchiveDate", im->archiveDate);
  TEXT_ROW("ArchiveMedia", im->archiveMedia);
  TEXT_ROW("RetrieveAETitle", im->retrieveAETitle);
  TEXT_ROW("StorageFileSetID", im->storageFileSetId);
  TEXT_ROW("StorageFileSetUID", im->storageFileSetUid);
  TEXT_ROW("AssociatedFile", im->associatedFile);
  INT_ROW("DataOffset", im->dataOffset);
  INT_ROW("DataLength", im->dataLength);
  INT_ROW("FileAccess", im->fileState);
  TEXT_ROW("RadioPharmaceutical", im->radioPharmaceutical);
  INT_ROW("HalfTime", im->halfTime);
  TEXT_ROW("Units", im->units);
  NO_TEXT("SecondArchiveDate");
  NO_TEXT("SecondArchiveMedia");
  NO_INT("ArchiveStatus");
  TEXT_ROW("ImageTag", im->imageTag);
  NO_TEXT("ArchiveCab");
  NO_TEXT("SecondArchiveCab");
  NO_INT("RowVersion");
  if (im->importInfo) {
    AddHeading("ImportInfo", row);
    DumpImportInfo(im->importInfo, row);
  }
  if (im->modalityLut) {
    AddHeading("ModalityLut", row);
    DumpModalityLut(im->modalityLut, row);
  }
  if (im->voiLuts) {
    AddHeading("VOI LUT", row);
    DumpVoiLut(im->voiLuts, row);
  }
  // Has to come before the tests below, which read modalityRecord as this call leaves it. The
  // blocks above do not use that record.
  OBimageCompleteModSpecific(im);
  // The type test guards the static_cast further down, which would otherwise read another
  // modality's record as an MR one. The series is needed for the modality text that follows.
  if (!im->series || !im->modalityRecord || im->modalityRecord->objectType != DB_ImageMR) return;
  // Starts empty, so that a getter that writes nothing leads to the early return and not to a
  // comparison with stray bytes.
  char modality[SL_FIELD_BUFFER] = "";
  OBseriesVaGet(im->series, IoNseriesModality, modality, 0);
  // The match is exact: MR passes, while mr or an empty text ends the dump here even though the
  // attached record is of the MR type.
  if (std::strcmp(modality, "MR") != 0) return;
  AddHeading("IMAGE MR", row);
  DumpImageMR(static_cast<imageMROB *>(im->modalityRecord), row);
}

void CSLsecret::DumpImageMR(imageMROB *m, int &row) {
  if (!m) return;
  header(m, true, row);
  INT_ROW("ImageMR", m->number);
  TEXT_ROW("StationID", m->stationId);
  TEXT_ROW("MRacquisitionType", m->acquisitionType);
  REAL_ROW("RepetitionTime", m->repetitionTime);
  REAL_ROW("EchoTime", m->echoTime);
  INT_ROW("EchoTrainLenght", m->echoTrainLength);
  REAL_ROW("InversionTime", m->inversionTime);
  REAL_ROW("TriggerTime", m->triggerTime);
  TEXT_ROW("SequenceName", m->sequenceName);
  TEXT_ROW("AngioFlag", m->angioFlag);
  REAL_ROW("NumberOfAverages", m->numberOfAverages);
  REAL_ROW("ImagingFrequency", m->imagingFrequency);
  TEXT_ROW("ImagesNucleus", m->imagesNucleus);
  REAL_ROW("MagneticFieldStrength", m->magneticFieldStrength);
  REAL_ROW("SpacingBetweenSlices", m->spacingBetweenSlices);
  INT_ROW("Steps", m->steps);
  REAL_ROW("PercentSampling", m->percentSampling);
  REAL_ROW("PercentPhaseFieldOfView", m->percentPhaseFieldOfView);
  REAL_ROW("PixelBandwidth", m->pixelBandwidth);
  INT_ROW("NominalInterval", m->nominalInterval);
  TEXT_ROW("BeatRejectionFlag", m->beatRejectionFlag);
  INT_ROW("LowRRvalue", m->lowRRvalue);
  INT_ROW("HighRRvalue", m->highRRvalue);
  INT_ROW("IntervalsAcquired", m->intervalsAcquired);
  INT_ROW("IntervalsRejected", m->intervalsRejected);
  TEXT_ROW("PVCrejection", m->pvcRejection);
  INT_ROW("SkipBeats", m->skipBeats);
  INT_ROW("HeartRate", m->heartRate);
  INT_ROW("CardiacNbOfImages", m->cardiacNbOfImages);
  INT_ROW("TriggerWindow", m->triggerWindow);
  REAL_ROW("ReconstructionDiameter", m->reconstructionDiameter);
  TEXT_ROW("ReceivingCoil", m->receivingCoil);
  TEXT_ROW("TransmittingCoil", m->transmittingCoil);
  for (int32_t v : m->acquisitionMatrix) INT_ROW("AcquisitionMatrix[i]", v);
  TEXT_ROW("PhaseEncodingDirection", m->phaseEncodingDirection);
  REAL_ROW("FlipAngle", m->flipAngle);
  REAL_ROW("SAR", m->sar);
  TEXT_ROW("VarFlipAngleFlag", m->varFlipAngleFlag);
  REAL_ROW("DB_dt", m->dB_dt);
  INT_ROW("TemporalPositionIdentifier", m->temporalPositionIdentifier);
  INT_ROW("NumberOfTemporalPositions", m->numberOfTemporalPositions);
  REAL_ROW("TemporalResolution", m->temporalResolution);
  TEXT_ROW("SequenceVariant", m->sequenceVariant);
  TEXT_ROW("ScanOptions", m->scanOptions);
  TEXT_ROW("ScanTime", m->scanTime);
  TEXT_ROW("StopWatchTime", m->stopWatchTime);
  TEXT_ROW("EchoNumbers", m->echoNumbers);
  TEXT_ROW("EchoAllocation", m->echoAllocation);
  INT_ROW("NumberOfPhaseEncodingSteps", m->numberOfPhaseEncodingSteps);
  REAL_ROW("BFactor", m->bFactor);
  INT_ROW("TotalPresats", m->totalPresats);
  TEXT_ROW("EchoReduction", m->echoReduction);
  TEXT_ROW("HalfScan", m->halfScan);
  TEXT_ROW("DualSlice", m->dualSlice);
}

void CSLsecret::DumpVoiLut(voiLutOB *v, int &row) {
  if (!v) return;
  // Called before the first field is read, so that the rows and the window chain below show the
  // record as this call leaves it.
  OBvoiLutComplete(v);
  header(v, true, row);
  INT_ROW("VoiLut", v->number);
  TEXT_ROW("StationID", v->stationId);
  INT_ROW("TableVersion", v->tableVersion);
  TEXT_ROW("DicomInstanceUID", v->instanceUid);
  REF_ROWS("Series", v->seriesRef);
  REF_ROWS("Image", v->imageRef);
  REF_ROWS("ImportInfo", v->importInfoRef);
  INT_ROW("LutNumber", v->lutNumber);
  INT_ROW("NbWindow", v->nbWindows);
  TEXT_ROW("ArchiveDate", v->archiveDate);
  TEXT_ROW("ArchiveMedia", v->archiveMedia);
  TEXT_ROW("RetrieveAETitle", v->retrieveAETitle);
  TEXT_ROW("StorageFileSetID", v->storageFileSetId);
  TEXT_ROW("StorageFileSetUID", v->storageFileSetUid);
  TEXT_ROW("AssociatedFile", v->associatedFile);
  INT_ROW("DataOffset", v->dataOffset);
  INT_ROW("DataLength", v->dataLength);
  NO_TEXT("SecondArchiveDate");
  NO_TEXT("SecondArchiveMedia");
  NO_TEXT("ArchiveCab");
  NO_TEXT("SecondArchiveCab");
  NO_INT("RowVersion");
  int n = 0;
  // Each window becomes a block of its own, numbered from 0. Center and width are reals here, so
  // 40 and 400 read 40.000000 and 400.000000.
  forEach(v->windows, [&](voiLutMultipleOB *w) {
    char heading[48];
    std::snprintf(heading, sizeof heading, "VoiLutMultiple %d", n++);
    AddHeading(heading, row);
    header(w, true, row);
    INT_ROW("VoiLutMultiple", w->number);
    TEXT_ROW("StationID", w->stationId);
    REF_ROWS("VoiLut", w->voiLutRef);
    INT_ROW("TableVersion", w->tableVersion);
    INT_ROW("LineNumber", w->lineNumber);
    REAL_ROW("WindowCenter", w->windowCenter);
    REAL_ROW("WindowWidth", w->windowWidth);
  });
}

// By the DICOM rule the output value is the stored pixel times the slope plus the intercept: with
// slope 2 and intercept -1024 a pixel of 512 gives 0. The two are only listed here, not applied.
void CSLsecret::DumpModalityLut(modalityLutOB *m, int &row) {
  if (!m) return;
  header(m, true, row);
  INT_ROW("ModalityLut", m->number);
  TEXT_ROW("StationID", m->stationId);
  INT_ROW("LutNumber", m->lutNumber);
  REAL_ROW("RescaleIntercept", m->rescaleIntercept);
  REAL_ROW("RescaleSlope", m->rescaleSlope);
}

// Shared by the image, text and key image note dumps, which write the heading. The path an import
// record holds is not among the rows; SLgetImportInfoPath reads it.
void CSLsecret::DumpImportInfo(importInfoOB *i, int &row) {
  if (!i) return;
  header(i, true, row);
  INT_ROW("ImportInfo", i->number);
  TEXT_ROW("MessageType", i->messageType);
  TEXT_ROW("ByteOrdering", i->byteOrdering);
  TEXT_ROW("AbstractSyntax", i->abstractSyntax);
  TEXT_ROW("TransferSyntax", i->transferSyntax);
}

// --- texts and key image notes ----------------------------------------------------------

void CSLsecret::DumpText(textOB *t, int &row) {
  // Column names and members differ here: TextType is read from format and Keywords from text.
  // FileAccess has no source in a text and reads 0, whereas series and images fill it from
  // fileState.
  if (!t) return;
  header(t, true, row);
  INT_ROW("Text", t->number);
  TEXT_ROW("StationID", t->stationId);
  TEXT_ROW("TextType", t->format);
  REF_ROWS("Study", t->studyRef);
  TEXT_ROW("Keywords", t->text);
  TEXT_ROW("ArchiveDate", t->archiveDate);
  TEXT_ROW("ArchiveMedia", t->archiveMedia);
  NO_INT("FileAccess");
  TEXT_ROW("DicomInstanceUID", t->instanceUid);
  REF_ROWS("Interpretation", t->interpretationRef);
  REF_ROWS("ImportInfo", t->importInfoRef);
  TEXT_ROW("InterpretationTypeID", t->interpretationTypeId);
  TEXT_ROW("InterpretationStatusID", t->interpretationStatusId);
  NO_TEXT("SecondArchiveDate");
  NO_TEXT("SecondArchiveMedia");
  TEXT_ROW("InterpretationDate", t->interpretationDate);
  TEXT_ROW("InterpretationTime", t->interpretationTime);
  if (t->importInfo) {
    AddHeading("ImportInfo", row);
    DumpImportInfo(t->importInfo, row);
  }
  if (t->privateData) {
    AddHeading("PrivateData", row);
    DumpPrivateData(t->privateData, row);
  }
  // Results hang off the interpretation and not off the text, so the second test is nested in the
  // first. Both blocks still stand at the same level of the list, each under its own heading.
  if (t->interpretation) {
    AddHeading("Interpretation", row);
    DumpInterpretation(t->interpretation, row);
    if (t->interpretation->results) {
      AddHeading("Results", row);
      DumpResults(t->interpretation->results, row);
    }
  }
}

// Two rows look alike: objectType from the header is the type of this record, ObjectType that of
// the parent record, whose key follows in the Object rows.
void CSLsecret::DumpPrivateData(privateDataOB *p, int &row) {
  if (!p) return;
  header(p, true, row);
  INT_ROW("PrivateData", p->number);
  TEXT_ROW("StationID", p->stationId);
  INT_ROW("ObjectType", p->parentObjectType);
  REF_ROWS("Object", p->parentRef);
  REF_ROWS("PrivateTagName", p->privateTagNameRef);
  TEXT_ROW("PrivateDataValue", p->keywords[0]);
}

// InterpretationDate, InterpretationTime, InterpretationTypeID and InterpretationStatusID also
// occur among the text's own rows. There they come from the text record, here from the
// interpretation, and nothing here compares the two.
void CSLsecret::DumpInterpretation(interpretationOB *i, int &row) {
  if (!i) return;
  header(i, true, row);
  INT_ROW("Interpretation", i->number);
  TEXT_ROW("StationID", i->stationId);
  REF_ROWS("Results", i->resultsRef);
  TEXT_ROW("DicomInstanceUID", i->instanceUid);
  TEXT_ROW("InterpretationDate", i->interpretationDate);
  TEXT_ROW("InterpretationTime", i->interpretationTime);
  TEXT_ROW("InstanceCreatorUID", i->instanceCreatorUid);
  TEXT_ROW("InterpretationID", i->interpretationId);
  TEXT_ROW("InterpretationIDIssuer", i->interpretationIdIssuer);
  TEXT_ROW("InterpretationTypeID", i->typeId);
  TEXT_ROW("InterpretationStatusID", i->statusId);
  TEXT_ROW("RecordedDate", i->recordedDate);
  TEXT_ROW("RecordedTime", i->recordedTime);
  TEXT_ROW("Recorder", i->recorder);
  TEXT_ROW("ReferenceSound", i->referenceSound);
  TEXT_ROW("TranscriptionDate", i->transcriptionDate);
  TEXT_ROW("TranscriptionTime", i->transcriptionTime);
  TEXT_ROW("Transcriber", i->transcriber);
  TEXT_ROW("InterpretationText", i->interpretationText);
  TEXT_ROW("Author", i->author);
  NO_INT("FileAccess");
  NO_INT("ToComplete");
}

// Reached through the interpretation of a text. The Study rows are the reference kept in the
// results, separate from the one listed for the text.
void CSLsecret::DumpResults(resultsOB *r, int &row) {
  if (!r) return;
  header(r, true, row);
  INT_ROW("Results", r->number);
  TEXT_ROW("StationID", r->stationId);
  REF_ROWS("Study", r->studyRef);
  TEXT_ROW("DicomInstanceUID", r->instanceUid);
  TEXT_ROW("ResultDate", r->resultDate);
  TEXT_ROW("ResultTime", r->resultTime);
  TEXT_ROW("InstanceCreatorUID", r->instanceCreatorUid);
  TEXT_ROW("ResultID", r->resultId);
  TEXT_ROW("ResultIDIssuer", r->resultIdIssuer);
}

// The Study and Series rows are keys kept in the note; neither record is dumped from here.
// InstanceNumber is filled from objectNumber.
void CSLsecret::DumpKeyImageNote(keyImageNoteOB *k, int &row) {
  if (!k) return;
  header(k, true, row);
  INT_ROW("KeyImageNote", k->number);
  REF_ROWS("Study", k->studyRef);
  TEXT_ROW("DicomInstanceUID", k->instanceUid);
  TEXT_ROW("ContentDate", k->contentDate);
  TEXT_ROW("ContentTime", k->contentTime);
  TEXT_ROW("ConceptName", k->conceptName);
  NO_INT("RowVersion");
  REF_ROWS("Series", k->seriesRef);
  REF_ROWS("ImportInfo", k->importInfoRef);
  INT_ROW("InstanceNumber", k->objectNumber);
  TEXT_ROW("KinDescription", k->description);
  TEXT_ROW("ObservationDate", k->observationDate);
  TEXT_ROW("ObservationTime", k->observationTime);
  TEXT_ROW("ObserverName", k->observerName);
  TEXT_ROW("ArchiveDate", k->archiveDate);
  TEXT_ROW("ArchiveMedia", k->archiveMedia);
  NO_TEXT("SecondArchiveDate");
  NO_TEXT("SecondArchiveMedia");
  NO_INT("ArchiveStatus");
  NO_TEXT("ArchiveCab");
  NO_TEXT("SecondArchiveCab");
  if (k->importInfo) {
    AddHeading("ImportInfo", row);
    DumpImportInfo(k->importInfo, row);
  }
  // Counts from 1, unlike the multiples, archives, procedures and windows, which count from 0: the
  // first object is headed Referenced SOP #1.
  int n = 1;
  forEach(k->referencedSops, [&](referencedSOPOB *r) {
    char heading[48];
    std::snprintf(heading, sizeof heading, "Referenced SOP #%d", n++);
    AddHeading(heading, row);
    DumpReferencedSop(r, row);
  });
}

// As with private data, ObjectType and the Object rows name the parent record. The object referred
// to is named by UID texts alone, so it can be listed without being loaded.
void CSLsecret::DumpReferencedSop(referencedSOPOB *r, int &row) {
  if (!r) return;
  header(r, true, row);
  INT_ROW("ReferencedSOP", r->number);
  INT_ROW("ObjectType", r->parentObjectType);
  REF_ROWS("Object", r->parentRef);
  TEXT_ROW("Category", r->category);
  TEXT_ROW("StudyInstanceUID", r->studyInstanceUid);
  TEXT_ROW("SeriesInstanceUID", r->seriesInstanceUid);
  TEXT_ROW("SOPclassUID", r->sopClassUid);
  TEXT_ROW("SOPinstanceUID", r->sopInstanceUid);
  NO_INT("RowVersion");
}

// Record allocation, reference counts and the per-table families.
//
// Each record table has an allocator, a release operation and the three key
// operations of DBkeys.h; the tables marked "create" also number records
// without a database and create records with a new key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Ob_db/Db/DBrecords.h"

// Key forms of the tables (DBkeys.h).
enum DBkeyForm {
  DB_KEY_STANDARD,   // code.SystemID.CreationDate.number
  DB_KEY_SYSTEM,     // SY.SystemID.NetworkID.Release
  DB_KEY_RESOURCES,  // RE.ResourceName
  DB_KEY_ORAFILE,    // XX.FileNameID
  DB_KEY_MULTDIR,    // MT.MediaType.Machine.MountPoint.Link
  DB_KEY_DESCRIBED,  // code.ObjectType.ObjectSystemID.ObjectCreationDate.Object
  DB_KEY_FILEBACKUP, // FB.ObjectType.ObjectSystemID.ObjectCreationDate.Object.ArchiveMedia
};

// X(Name, record type, object type, key code, has create, key form)
#define DB_TABLES(X)                                                              \
  X(Lut, lutOB, 2, "LU", 1, DB_KEY_STANDARD)                                      \
  X(Series, seriesOB, 5, "SE", 1, DB_KEY_STANDARD)                                \
  X(Sound, soundOB, 6, "SO", 0, DB_KEY_STANDARD)                                  \
  X(Text, textOB, 7, "TE", 1, DB_KEY_STANDARD)                                    \
  X(Patient, patientOB, 8, "PA", 1, DB_KEY_STANDARD)                              \
  X(Study, studyOB, 9, "ST", 1, DB_KEY_STANDARD)                                  \
  X(CamProtocol, camProtocolOB, 15, "CP", 1, DB_KEY_STANDARD)                     \
  X(AcqProtocol, acqProtocolOB, 16, "AP", 1, DB_KEY_STANDARD)                     \
  X(Media, mediaOB, 18, "MD", 0, DB_KEY_STANDARD)                                 \
  X(Resources, resourcesOB, 21, "RE", 0, DB_KEY_RESOURCES)                        \
  X(System, systemOB, 22, "SY", 0, DB_KEY_SYSTEM)                                 \
  X(Dataset, datasetOB, 23, "DS", 0, DB_KEY_STANDARD)                             \
  X(QualityControl, qualityControlOB, 25, "QA", 0, DB_KEY_STANDARD)               \
  X(LastQualityControl, lastQualityControlOB, 27, "LQ", 0, DB_KEY_STANDARD)       \
  X(Datalist, datalistOB, 32, "DL", 1, DB_KEY_STANDARD)                           \
  X(PrivateData, privateDataOB, 33, "PD", 1, DB_KEY_STANDARD)                     \
  X(ObjectFile, objectFileOB, 35, "OF", 0, DB_KEY_STANDARD)                       \
  X(Curve, curveOB, 37, "CU", 0, DB_KEY_STANDARD)                                 \
  X(EquipSC, equipSCOB, 38, "SQ", 0, DB_KEY_STANDARD)                             \
  X(Equipment, equipmentOB, 39, "EQ", 1, DB_KEY_STANDARD)                         \
  X(FrameUS, frameUSOB, 40, "UF", 0, DB_KEY_STANDARD)                             \
  X(FrameOfRef, frameOfRefOB, 41, "FO", 1, DB_KEY_STANDARD)                       \
  X(ImageCR, imageCROB, 42, "I1", 0, DB_KEY_STANDARD)                             \
  X(ImageCT, imageCTOB, 43, "I2", 0, DB_KEY_STANDARD)                             \
  X(ImageMR, imageMROB, 44, "I6", 0, DB_KEY_STANDARD)                             \
  X(ImageSC, imageSCOB, 45, "Ia", 0, DB_KEY_STANDARD)                             \
  X(ImageUS, imageUSOB, 46, "Ib", 0, DB_KEY_STANDARD)                             \
  X(ImageUSCalibration, imageUSCalibrationOB, 47, "Ic", 0, DB_KEY_STANDARD)       \
  X(Image, imageOB, 48, "IM", 1, DB_KEY_STANDARD)                                 \
  X(ModalityLut, modalityLutOB, 49, "ML", 1, DB_KEY_STANDARD)                     \
  X(Overlay, overlayOB, 50, "OV", 0, DB_KEY_STANDARD)                             \
  X(OtherObject, otherObjectOB, 52, "OO", 0, DB_KEY_STANDARD)                     \
  X(Visit, visitOB, 53, "VI", 0, DB_KEY_STANDARD)                                 \
  X(VoiLut, voiLutOB, 54, "VL", 1, DB_KEY_STANDARD)                               \
  X(EquipMultiple, equipMultipleOB, 56, "M1", 0, DB_KEY_STANDARD)                 \
  X(EquipSCMultiple, equipSCMultipleOB, 57, "M2", 0, DB_KEY_STANDARD)             \
  X(ImageUSCMultiple, imageUSCMultipleOB, 61, "M6", 0, DB_KEY_STANDARD)           \
  X(ImageUSMultiple, imageUSMultipleOB, 62, "M7", 0, DB_KEY_STANDARD)             \
  X(PatientMultiple, patientMultipleOB, 63, "M8", 0, DB_KEY_STANDARD)             \
  X(SeriesMultiple, seriesMultipleOB, 65, "M0", 0, DB_KEY_STANDARD)               \
  X(StudyMultiple, studyMultipleOB, 66, "Ma", 0, DB_KEY_STANDARD)                 \
  X(VisitMultiple, visitMultipleOB, 67, "Mb", 0, DB_KEY_STANDARD)                 \
  X(VoiLutMultiple, voiLutMultipleOB, 68, "Mc", 0, DB_KEY_STANDARD)               \
  X(ImportInfo, importInfoOB, 69, "II", 1, DB_KEY_STANDARD)                       \
  X(OverlayMultiple, overlayMultipleOB, 70, "OM", 1, DB_KEY_STANDARD)             \
  X(MultDir, multDirOB, 71, "MT", 0, DB_KEY_MULTDIR)                              \
  X(OraFile, oraFileOB, 73, "XX", 0, DB_KEY_ORAFILE)                              \
  X(ImageNM, imageNMOB, 76, "NM", 0, DB_KEY_STANDARD)                             \
  X(Persistence, persistenceOB, 78, "PE", 0, DB_KEY_DESCRIBED)                    \
  X(ImagePT, imagePTOB, 79, "PT", 0, DB_KEY_STANDARD)                             \
  X(CurveMultiple, curveMultipleOB, 80, "C1", 0, DB_KEY_STANDARD)                 \
  X(FileAttributes, fileAttributesOB, 83, "FA", 0, DB_KEY_DESCRIBED)              \
  X(Results, resultsOB, 84, "RT", 1, DB_KEY_STANDARD)                             \
  X(Interpretation, interpretationOB, 85, "IN", 1, DB_KEY_STANDARD)               \
  X(Approval, approvalOB, 86, "PV", 0, DB_KEY_STANDARD)                           \
  X(FileBackup, fileBackupOB, 88, "FB", 0, DB_KEY_FILEBACKUP)                     \
  X(StudyArchive, studyArchiveOB, 89, "A1", 0, DB_KEY_STANDARD)                   \
  X(KeyImageNote, keyImageNoteOB, 90, "KI", 0, DB_KEY_STANDARD)                   \
  X(ReferencedSOP, referencedSOPOB, 91, "R1", 0, DB_KEY_STANDARD)                 \
  X(PresentationState, presentationStateOB, 92, "P1", 0, DB_KEY_STANDARD)         \
  X(StudyProcedure, studyProcedureOB, 93, "SP", 0, DB_KEY_STANDARD)               \
  X(SeriesLocalizer, seriesLocalizerOB, 94, "S3", 1, DB_KEY_STANDARD)

// Static description of one table.
struct DBtableInfo {
  int32_t type;
  const char *name;   // "Study"
  const char *code;   // "ST"
  size_t size;        // sizeof the record
  int create;         // has DBcreate / DBallocNotSql and a per-thread counter
  DBkeyForm keyForm;
};

// The table of an object type, or null for a number that is no table's.
const DBtableInfo *DBgetTableInfo(int32_t type);
// The table whose key code equals the first two characters of a key text.
const DBtableInfo *DBgetTableInfoByCode(const char *keyText);

// Per-table operations.
#define DB_DECLARE_TABLE(Name, T, type, code, create, form) \
  T *DBalloc##Name(void);                                    \
  int DBfree##Name(T *record);                               \
  char *DBget##Name##ID(const T *record);                    \
  int DBformat##Name##ID(T *record);                         \
  T *DBparse##Name##ID(const char *keyText);
DB_TABLES(DB_DECLARE_TABLE)
#undef DB_DECLARE_TABLE

// Numbering without a database and creation with a new key (tables marked create).
#define DB_DECLARE_CREATE(Name, T) \
  T *DBallocNotSql##Name(void);    \
  T *DBcreate##Name(void);
DB_DECLARE_CREATE(Lut, lutOB)
DB_DECLARE_CREATE(Series, seriesOB)
DB_DECLARE_CREATE(Text, textOB)
DB_DECLARE_CREATE(Patient, patientOB)
DB_DECLARE_CREATE(Study, studyOB)
DB_DECLARE_CREATE(CamProtocol, camProtocolOB)
DB_DECLARE_CREATE(AcqProtocol, acqProtocolOB)
DB_DECLARE_CREATE(Datalist, datalistOB)
DB_DECLARE_CREATE(PrivateData, privateDataOB)
DB_DECLARE_CREATE(Equipment, equipmentOB)
DB_DECLARE_CREATE(FrameOfRef, frameOfRefOB)
DB_DECLARE_CREATE(Image, imageOB)
DB_DECLARE_CREATE(ModalityLut, modalityLutOB)
DB_DECLARE_CREATE(VoiLut, voiLutOB)
DB_DECLARE_CREATE(ImportInfo, importInfoOB)
DB_DECLARE_CREATE(OverlayMultiple, overlayMultipleOB)
DB_DECLARE_CREATE(Results, resultsOB)
DB_DECLARE_CREATE(Interpretation, interpretationOB)
DB_DECLARE_CREATE(SeriesLocalizer, seriesLocalizerOB)
#undef DB_DECLARE_CREATE

// By object type.
DBobject *DBallocObject(int32_t type);
DBobject *DBallocNotSqlObject(int32_t type);  // null for tables without create
DBobject *DBcreateObject(int32_t type);       // null for tables without create
int DBfreeObject(DBobject *record);
int DBaddReference(DBobject *record);
// Reads a record's reference count (atomically: the background reader shares records).
int32_t DBgetReferenceCount(const DBobject *record);
int DBfreeObjectList(DBobject *first);
int DBresizeObjectList(int32_t type, DBobject **list, int32_t n);
// The same for a list held in a typed pointer field (study->multiples ...).
template <class T>
inline int DBresizeTypedList(int32_t type, T **list, int32_t n) {
  DBobject *head = *list;
  int status = DBresizeObjectList(type, &head, n);
  *list = static_cast<T *>(head);
  return status;
}
size_t DBgetObjectSize(const DBobject *record);

// Owned texts of a record (DBrecords.h). DBsetOwnedText replaces the text
// with a copy of the first `length` bytes of text (none for 0, which frees
// it): false when memory runs out, the old text then staying. DBownedText
// reads one: "" for none.
bool DBsetOwnedText(char **slot, const char *text, size_t length);
inline const char *DBownedText(const char *slot) { return slot ? slot : ""; }
int DBhasGeneratedID(int32_t type);

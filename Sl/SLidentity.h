// Whether a file holds the image its listing names: the patient (name and
// ID), the study, the series and the instance. One rule for every read of an
// image file, so that no path shows a file under another patient's name.
#pragma once

#include "Ob_db/Db/DBrecords.h"
#include "dicom/DCODtree.h"
#include "platform/mfc/afxstr.h"

// Who and what an image names. The name is the whole person name
// ("family^given^middle^prefix^suffix", groups joined by "="), decoded from
// its character set; shown is each group's "family, given" for messages,
// the groups side by side. cut is a name or ID of the file that a NUL byte
// cuts short, whole, the NUL marked: empty for sound values.
struct SLimageIdentity {
  CString name, shown, patientId, study, series, instance, cut;
};

// Whether the identity names nothing: no patient, study, series or instance
// (a file of file meta alone).
bool SLidentityIsEmpty(const SLimageIdentity &id);

// What differs first, from the patient down.
// Damaged: the file's patient name or ID is cut by a NUL byte, so that no
// comparison of it holds.
enum class SLidentityMismatch { None, Damaged, Patient, Study, Series, Instance };

// The identity the record chain of an image lists.
SLimageIdentity SLlistedIdentity(imageOB *image);
// The identity a file's dataset holds, its name stored as a listing stores
// it (so that both sides are cut, if ever, alike). imported: the patient
// record this very dataset was just imported into, when there is one (its
// name is then taken from it, not imported again); null imports it here.
SLimageIdentity SLfileIdentity(DCdata *data, patientOB *imported = nullptr);

// Two person names are one when their component groups present on both sides
// agree, component by component, ignoring surrounding spaces, trailing empty
// components and the case of letters, and no group present on one side only
// shares a script with a compared group and differs from it (the same name
// in another script, not another name); names with no group in common are
// not one.
bool SLsamePersonName(const char *a, const char *b);

// The patient differs when both sides hold a name or an ID and they differ,
// or when the listing names the patient (by name or ID) and no value present
// on both sides agrees: a value missing on one side proves nothing. UIDs
// differ only when both sides hold one.
SLidentityMismatch SLcompareIdentity(const SLimageIdentity &listed, const SLimageIdentity &file);

// The message telling that the file at path is not the listed image and
// naming what differs; empty for None.
CString SLidentityMismatchText(const char *path, SLidentityMismatch mismatch,
                               const SLimageIdentity &listed, const SLimageIdentity &file);

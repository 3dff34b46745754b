// Opening the file of a record. A record listed from a medium (a DICOMDIR's
// folder) has its file opened beneath that folder in one step, every time
// (header, layout, pixels, stamp checks): a link another user turns between
// two opens never leads a later open outside the medium. Records of any
// other source open by their path, as before.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "Ob_db/Db/DBrecords.h"
#include "base/BAstream.h"

// The folder the files of source's records lie beneath (a DICOMDIR's
// folder), or null or "" to forget it; folderFd, when not -1, the folder as
// it was opened when the medium was listed (duplicated here): every file is
// then resolved beneath it, not beneath whatever the path names since. Set
// by the connection that lists the medium while its records live.
void IFsetMediumFolder(int16_t source, const char *folder, int folderFd);

// A medium's folder as the record's files are opened beneath it, held apart
// from the record (null: its source has none, its files open by path): a
// thread that never touches records opens files with it. The folder's
// descriptor lives while a reference does.
struct IFmediumFolder;
using IFmediumRef = std::shared_ptr<const IFmediumFolder>;
IFmediumRef IFmediumOf(const DBobject *record);

// Whether the record's files open beneath its medium's folder: such an open
// never waits on a FIFO in a file's place and gives regular files only.
bool IFopensBeneathMedium(const DBobject *record);

// A descriptor of the record's file at path, read only, a regular file
// (O_CLOEXEC, blocking reads): beneath its medium's folder where its source
// has one, otherwise by path. -1 with errno (EXDEV or ELOOP: the path leads
// out of the medium, ENXIO: no regular file). The caller closes it. The
// status the open's regular-file check took goes to opened when given.
int IFopenRecordFile(const DBobject *record, const char *path, struct stat *opened = nullptr);

// The status of what path names, its last part not followed (a link is
// told as a link): looked up beneath the record's medium folder where its
// files are opened, otherwise by path. False with errno when nothing is
// there. Opens nothing: never waits on a FIFO.
bool IFstatRecordName(const DBobject *record, const char *path, struct stat *status);

// The same open of path beneath medium (by path when null); on any thread.
int IFopenMediumFile(const IFmediumRef &medium, const char *path, struct stat *opened = nullptr);

// The stream over the record's file (a database record's through the
// database), or null with errno as IFopenRecordFile gives it. A stream
// opened beneath a medium keeps the status taken at its open in its NETFILE.
BAstream *IFopenRecordStream(DBobject *record, const char *path);

// Database pipes, archive fetch and package calls of the image database's own
// schema. Every call answers the runtime's status (-1012 here).
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"

int DBpipeReset(void);
int DBpipeResetLocked(void);
int DBpipeSend(const char *pipeName, int32_t timeOut, int32_t pipeSize, const char *commandType,
               const char *pipeResult, int32_t requestId, const char *command);
int DBpipeSendLocked(const char *pipeName, int32_t timeOut, int32_t pipeSize, const char *commandType,
                     const char *pipeResult, int32_t requestId, const char *command);
int DBlockObject(const char *systemId, const char *creationDate, int32_t number);
int DBmigrateStudy(studyOB *study, int send);

int DBfetchRegister(void);
int DBfetchRegisterLocked(void);
int DBfetchUnregister(void);
int DBfetchUnregisterLocked(void);
int DBfetchObject(const char *keyText, int32_t fetchType, const char *message);
int DBfetchObjectLocked(const char *keyText, int32_t fetchType, const char *message);
int DBfetchGetStatus(int32_t requestId);
int DBfetchGetStatusLocked(int32_t requestId);
int DBfetchWait(int32_t requestId, int32_t seconds);
int DBfetchWaitLocked(int32_t requestId, int32_t seconds);
int DBfetchCancel(int32_t requestId);
int DBfetchCancelLocked(int32_t requestId);
int DBfetchFile(DBobject *record);

// The PL/SQL block of a pipe send (exposed for its argument rules).
char *DBpipeSendBlock(int32_t timeOut, int32_t pipeSize);
// Second archive media of a record (text of at most 32 characters, out holds 34).
int DBgetSecondArchiveMedia(DBobject *record, char *out);
int DBgetSecondArchiveMediaLocked(DBobject *record, char *out);
int DBisSecondArchive(DBobject *record);

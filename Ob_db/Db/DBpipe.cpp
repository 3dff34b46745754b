// Database pipes, archive fetch and package calls.
#include "Ob_db/Db/DBpipe.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBkeys.h"
#include "Ob_db/Db/DBsql.h"
#include "Ob_db/Db/DBstatus.h"

namespace {

// Sends messages through Oracle's DBMS_PIPE, drives archive fetches through the qy_fetch package
// and looks up a record's second archive media, each as an anonymous PL/SQL block run by runBlock.
// Most operations come as a plain function, which expects the caller to deal with locking, and a
// Locked twin that holds the database critical section through this guard until the result is
// computed. DBfetchFile, DBmigrateStudy and DBisSecondArchive build on the Locked twins and hold
// no lock between those calls. A fetch goes register, request, repeated waits, status, unregister.
struct Locked {
  Locked() { DBenterCriticalSection(); }
  ~Locked() { DBleaveCriticalSection(); }
};

// Only a negative status goes through DBsqlError; zero and positive ones come back unchanged, so a
// caller to whom "no rows" matters must test for it.
int runBlock(const char *unit, const char *block, DBsqlHostVariable *hosts, int32_t count) {
  int32_t status = DBsqlRun(unit, 1, block, hosts, count);
  return status < 0 ? DBsqlError(unit, 0) : (int)status;
}

// The "Sel" ending on some names follows no rule, so each type is listed. A type outside the list,
// such as DB_Study, gives null, which DBgetSecondArchiveMedia reports as DB_ERR_NO_PACKAGE.
const char *packageOf(int32_t type) {
  switch (type) {
    case DB_Lut: return "QyLut";
    case DB_Series: return "QySeriesSel";
    case DB_Sound: return "QySound";
    case DB_Text: return "QyTextSel";
    case DB_Datalist: return "QyDatalist";
    case DB_Curve: return "QyCurve";
    case DB_Image: return "QyImageSel";
    case DB_ModalityLut: return "QyModalityLut";
    case DB_Overlay: return "QyOverlay";
    case DB_OtherObject: return "QyOtherObject";
    case DB_VoiLut: return "QyVoiLut";
    default: return nullptr;
  }
}

}  // namespace

int DBpipeReset(void) {
  return runBlock("DBpipe", "begin DBMS_PIPE . RESET_BUFFER ; END ;", nullptr, 0);
}

int DBpipeResetLocked(void) {
  Locked l;
  return DBpipeReset();
}

// The caller frees the text; null means no memory. The receiver must unpack the four items in the
// order packed here.
char *DBpipeSendBlock(int32_t timeOut, int32_t pipeSize) {
  std::string block =
      "begin DBMS_PIPE . RESET_BUFFER ; "
      "DBMS_PIPE . PACK_MESSAGE ( :CommandType ) ; "
      "DBMS_PIPE . PACK_MESSAGE ( :PipeResult ) ; "
      "DBMS_PIPE . PACK_MESSAGE ( :RequestID ) ; "
      "DBMS_PIPE . PACK_MESSAGE ( :Command ) ; "
      ":status := DBMS_PIPE . SEND_MESSAGE ( :PipeName";
  // -1 leaves an argument out, so the default of SEND_MESSAGE applies; 0 is a real value and is
  // passed.
  if (timeOut != -1) block += " , :TimeOut";
  // With the timeout left out, a positional size would land in the timeout's place, so it is
  // passed by name. For example (-1, 8192) ends in ":PipeName , maxpipesize => :PipeSize", while
  // (0, 8192) ends in ":PipeName , :TimeOut , :PipeSize".
  if (pipeSize != -1) block += timeOut != -1 ? " , :PipeSize" : " , maxpipesize => :PipeSize";
  block += " ) ; END ;";
  return strdup(block.c_str());
}

int DBpipeSend(const char *pipeName, int32_t timeOut, int32_t pipeSize, const char *commandType,
               const char *pipeResult, int32_t requestId, const char *command) {
  char *block = DBpipeSendBlock(timeOut, pipeSize);
  if (!block) return DB_ERR_FAILED;
  int32_t sendStatus = 0;
  DBsqlHostVariable hosts[8] = {
      {(void *)pipeName, pipeName ? (int32_t)std::strlen(pipeName) : 0, 0, nullptr, 0, 0},
      {(void *)commandType, commandType ? (int32_t)std::strlen(commandType) : 0, 0, nullptr, 0, 0},
      {(void *)pipeResult, pipeResult ? (int32_t)std::strlen(pipeResult) : 0, 0, nullptr, 0, 0},
      {&requestId, 4, 0, nullptr, 0, 0},
      {(void *)command, command ? (int32_t)std::strlen(command) : 0, 0, nullptr, 0, 0},
      {&timeOut, 4, 0, nullptr, 0, 0},
      {&pipeSize, 4, 0, nullptr, 0, 0},
      {&sendStatus, 4, 0, nullptr, 0, 0}};
  int status = runBlock("DBpipe", block, hosts, 8);
  std::free(block);
  // The block may have failed after packing some items; the reset drops them from the session's
  // buffer.
  if (status < 0) {
    DBpipeReset();
    return status;
  }
  if (sendStatus == 0) return DB_OK;
  if (sendStatus == 1) return DB_ERR_TIMEOUT;
  if (sendStatus == 3) return DB_ERR_INTERRUPTED;
  // Any other send status is returned unchanged after the reset, so callers should compare with
  // DB_OK rather than look for a negative value.
  DBpipeReset();
  return sendStatus;
}

int DBpipeSendLocked(const char *pipeName, int32_t timeOut, int32_t pipeSize, const char *commandType,
                     const char *pipeResult, int32_t requestId, const char *command) {
  Locked l;
  return DBpipeSend(pipeName, timeOut, pipeSize, commandType, pipeResult, requestId, command);
}

int DBlockObject(const char *, const char *, int32_t) {
  Locked l;
  return DB_SQL_NOT_LOGGED_ON;
}

// Returns DB_OK for any non-null study, even when no key could be built or the send failed, so the
// result does not tell whether a message went out.
int DBmigrateStudy(studyOB *study, int send) {
  if (!study) return DB_ERR_NULL_RECORD;
  DBlockObject(study->systemId, study->creationDate, study->number);
  if (send) {
    char *key = DBgetStudyID(study);
    if (key) {
      DBpipeSendLocked("MIGRATE_STUDY_PIPE", 0, -1, "", "", 0, key);
      std::free(key);
    }
  }
  return DB_OK;
}

// "No rows" is turned into an error here because runBlock lets it pass; other non-negative
// statuses count as success.
int DBfetchRegister(void) {
  int s = runBlock("DBqysFetch", "begin QYSTORE . qy_fetch . register ; END ;", nullptr, 0);
  return s == DB_SQL_NO_ROWS ? DBsqlError("DBqysFetch", 0) : (s < 0 ? s : DB_OK);
}

int DBfetchRegisterLocked(void) {
  Locked l;
  return DBfetchRegister();
}

int DBfetchUnregister(void) {
  int s = runBlock("DBqysFetch", "begin QYSTORE . qy_fetch . unregister ; END ;", nullptr, 0);
  return s == DB_SQL_NO_ROWS ? DBsqlError("DBqysFetch", 0) : (s < 0 ? s : DB_OK);
}

int DBfetchUnregisterLocked(void) {
  Locked l;
  return DBfetchUnregister();
}

// On success returns the package's own result, which DBfetchFile uses as the request id when it is
// not negative.
int DBfetchObject(const char *keyText, int32_t fetchType, const char *message) {
  int32_t ret = 0;
  // Indicator -1 binds SQL NULL, so a null message differs from an empty one.
  int16_t messageIndicator = message ? 0 : -1;
  DBsqlHostVariable hosts[4] = {
      {&ret, 4, 0, nullptr, 0, 0},
      {(void *)keyText, keyText ? (int32_t)std::strlen(keyText) : 0, 0, nullptr, 0, 0},
      {&fetchType, 4, 0, nullptr, 0, 0},
      {(void *)message, message ? (int32_t)std::strlen(message) : 0, 0, &messageIndicator, 0, 0}};
  int s = runBlock("DBqysFetch",
                   "begin :dbret := QYSTORE . qy_fetch . fetchObject ( :m_ObjectID , :m_fetchtype , "
                   ":m_message:m_messageI ) ; END ;",
                   hosts, 4);
  if (s < 0 || s == DB_SQL_NO_ROWS) return s < 0 ? s : DBsqlError("DBqysFetch", 0);
  return ret;
}

int DBfetchObjectLocked(const char *keyText, int32_t fetchType, const char *message) {
  Locked l;
  return DBfetchObject(keyText, fetchType, message);
}

int DBfetchGetStatus(int32_t requestId) {
  int32_t ret = 0;
  DBsqlHostVariable hosts[2] = {{&ret, 4, 0, nullptr, 0, 0}, {&requestId, 4, 0, nullptr, 0, 0}};
  int s = runBlock("DBqysFetch", "begin :dbret := QYSTORE . qy_fetch . getStatus ( :m_requestid ) ; END ;",
                   hosts, 2);
  if (s < 0) return s;
  switch (ret) {
    case 0: return DB_FETCH_STATE_0;
    case 1: return DB_FETCH_STATE_1;
    case 2: return DB_FETCH_STATE_2;
    // States 3 and 4 share one code; an unlisted value such as 5 becomes DB_FETCH_STATE_OTHER.
    case 3:
    case 4: return DB_FETCH_STATE_3_4;
    case 6: return DB_FETCH_STATE_6;
    default: return DB_FETCH_STATE_OTHER;
  }
}

int DBfetchGetStatusLocked(int32_t requestId) {
  Locked l;
  return DBfetchGetStatus(requestId);
}

int DBfetchWait(int32_t requestId, int32_t seconds) {
  int32_t alert = 0;
  int16_t alertIndicator = 0;
  DBsqlHostVariable hosts[3] = {{&requestId, 4, 0, nullptr, 0, 0},
                                {&seconds, 4, 0, nullptr, 0, 0},
                                {&alert, 4, 0, &alertIndicator, 0, 0}};
  int s = runBlock("DBqysFetch",
                   "begin QYSTORE . qy_fetch . wait ( :m_requestid , :m_timeout_sec , "
                   ":m_alertstatus:m_alertstatusI ) ; END ;",
                   hosts, 3);
  if (s < 0) return s;
  // The alert value counts only when its indicator is not -1 (NULL); 1 means the wait ran out of
  // time.
  if (alertIndicator != -1 && alert == 1) return DB_ERR_TIMEOUT;
  return DB_OK;
}

// Holds the critical section for the whole wait, so a long timeout keeps other threads out just as
// long.
int DBfetchWaitLocked(int32_t requestId, int32_t seconds) {
  Locked l;
  return DBfetchWait(requestId, seconds);
}

int DBfetchCancel(int32_t requestId) {
  DBsqlHostVariable host = {&requestId, 4, 0, nullptr, 0, 0};
  int s = runBlock("DBqysFetch", "begin QYSTORE . qy_fetch . cancel ( :m_requestid ) ; END ;", &host, 1);
  return s < 0 ? s : DB_OK;
}

int DBfetchCancelLocked(int32_t requestId) {
  Locked l;
  return DBfetchCancel(requestId);
}

int DBfetchFile(DBobject *record) {
  if (!record) return DB_ERR_NULL_RECORD;
  // Fills record->keyText, which the request below sends.
  DBformatObjectID(record);
  if (DBfetchRegisterLocked() != DB_OK) return DB_ERR_FETCH_REGISTER;
  int requestId = DBfetchObjectLocked(record->keyText, 0, nullptr);
  // Stands if every wait times out or none is made.
  int result = DB_ERR_TIMEOUT;
  if (requestId < 0) {
    result = requestId;
  } else {
    DBthreadContext *ctx = DBgetThreadContext();
    // Number of 5-second waits, rounded down: a fetchTimeout of 62 gives 12 waits, about 60
    // seconds, and one below 5 gives none. The lock is free between waits.
    int allowance = ctx->fetchTimeout / 5;
    while (allowance > 0) {
      int w = DBfetchWaitLocked(requestId, 5);
      if (w == DB_ERR_TIMEOUT) {
        --allowance;
        // Cancelling does not leave the loop; waiting goes on until a wait returns something other
        // than a timeout or the allowance is used up.
        if (ctx->fetchCancel && ctx->fetchCancel()) DBfetchCancelLocked(requestId);
        continue;
      }
      result = w;
      break;
    }
    if (result == DB_OK) {
      result = DBfetchGetStatusLocked(requestId);
      if (result == DB_FETCH_STATE_0) result = DB_OK;
    }
  }
  // Reached on success and failure alike, so each successful register is paired with an
  // unregister.
  DBfetchUnregisterLocked();
  return result;
}

// out needs 34 bytes. It is left untouched when an argument is null or the type has no package,
// and emptied when the SQL fails.
int DBgetSecondArchiveMedia(DBobject *record, char *out) {
  if (!record || !out) return DB_ERR_FAILED;
  const char *package = packageOf(record->objectType);
  if (!package) return DB_ERR_NO_PACKAGE;
  std::string block = "begin :dbret := QYSTORE . ";
  block += package;
  block += " . GetSecondArchiveMedia ( :m_Object , :m_CreationDate , :m_SystemID , "
           ":m_SecondArchiveMedia:m_SecondArchiveMediaI ) ; END ;";
  int32_t ret = 0;
  char media[34] = {0};
  int16_t mediaIndicator = 0;
  DBsqlHostVariable hosts[5] = {
      {&ret, 4, 0, nullptr, 0, 0},
      {&record->number, 4, 0, nullptr, 0, 0},
      {record->creationDate, DB_CREATION_DATE_SIZE, 0, nullptr, 0, 0},
      {record->systemId, DB_SYSTEM_ID_SIZE, 0, nullptr, 0, 0},
      {media, (int32_t)sizeof media, 0, &mediaIndicator, 0, 0}};
  // Lowers the first letter of the table name: "Lut" gives the unit "DBqylut".
  std::string unit = std::string("DBqy") + (char)std::tolower((unsigned char)DBgetTableInfo(record->objectType)->name[0]) +
                     (DBgetTableInfo(record->objectType)->name + 1);
  int s = runBlock(unit.c_str(), block.c_str(), hosts, 5);
  if (s < 0) {
    out[0] = 0;
    return s;
  }
  // A NULL media is not an error: out becomes empty and the result is DB_OK.
  if (mediaIndicator == -1) media[0] = 0;
  media[sizeof media - 1] = 0;
  std::strcpy(out, media);
  return DB_OK;
}

int DBgetSecondArchiveMediaLocked(DBobject *record, char *out) {
  Locked l;
  return DBgetSecondArchiveMedia(record, out);
}

// Answers 1 when the media text contains "ARCH" anywhere, in capitals. A failed lookup also gives
// 0, so 0 does not prove that there is no second archive.
int DBisSecondArchive(DBobject *record) {
  if (!record) return 0;
  char media[34];
  if (DBgetSecondArchiveMediaLocked(record, media) != DB_OK) return 0;
  return std::strstr(media, "ARCH") != nullptr;
}

// Every database-only path ends in its defined failure: the SQL runtime answers
// -1012 for every statement and no SQL database is ever current.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBfiles.h"
#include "Ob_db/Db/DBpipe.h"
#include "Ob_db/Db/DBsql.h"
#include "Ob_db/Db/DBstatus.h"
#include "support/current_db.h"
#include "support/taken_text.h"

namespace {

using support::CurrentDb;

using support::take;

}  // namespace

// Shows what callers get when no statement can run. An empty or null statement is refused with a
// message of its own; a real one is printed under "clause=" and then fails.
TEST(DBsql, SelectValueCreateIdAndCount) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(DBselectValue(""), nullptr);
  EXPECT_EQ(DBselectValue(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DBselectValue: statement is NULL\nDBselectValue: statement is NULL\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(DBselectValueLocked("SELECT 1 FROM DUAL"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DBselectValue: clause=\nSELECT 1 FROM DUAL\n");

  // The object type chooses the sequence for the new number: DB_VoiLut has its own, while DB_Visit
  // draws from SEQ_MM.
  struct {
    int32_t type;
    const char *tail;
  } ids[] = {{DB_VoiLut, "'),SEQ_VOILUT.NEXTVAL FROM System\n"}, {DB_Visit, "'),SEQ_MM.NEXTVAL FROM System\n"}};
  for (const auto &c : ids) {
    // Filled with recognisable values, so that the checks below can tell an untouched output from
    // a cleared one.
    char systemId[DB_SYSTEM_ID_SIZE] = "keep";
    char date[DB_CREATION_DATE_SIZE] = "keep";
    int32_t number = 42;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DBcreateOracleIDLocked(c.type, systemId, date, &number), DB_SQL_NOT_LOGGED_ON);
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this is a prefix test. The tail is
    // compared separately, and the text between the two is left open.
    EXPECT_EQ(err.rfind("DBcreateOracleID: clause=\nSELECT SystemID, TO_CHAR (SysDate, 'DD-MON-YY',", 0), 0u);
    EXPECT_EQ(err.substr(err.size() - std::strlen(c.tail)), c.tail);
    EXPECT_STREQ(systemId, "keep");
    EXPECT_EQ(number, 42);
  }

  int32_t count = 17;
  EXPECT_EQ(DBcountLocked("FROM Study", &count), DB_SQL_NOT_LOGGED_ON);
  // The count keeps its old value on failure, so callers must look at the returned code before
  // using it.
  EXPECT_EQ(count, 17);

  char uid[80] = "x";
  EXPECT_EQ(DBgetDicomUID(uid), DB_SQL_NOT_LOGGED_ON);
  // Unlike the count above, the UID buffer is emptied on failure.
  EXPECT_STREQ(uid, "");
}

TEST(DBsql, LoadAndSelectsFindNothing) {
  studyOB *s = DBallocStudy();
  EXPECT_EQ(DBloadObject(s), DB_SQL_NOT_LOGGED_ON);
  DBobject fake = {};
  // A type without a table is turned down with DB_ERR_NO_TABLE, a different answer from that of a
  // statement that fails to run.
  fake.objectType = 51;
  EXPECT_EQ(DBloadObject(&fake), DB_ERR_NO_TABLE);
  DBfreeStudy(s);

  int32_t count = 1;
  // Any non-null address will do: it is never followed and only proves that the call itself stored
  // the null. The count is likewise preset to a nonzero value.
  DBobject *out = reinterpret_cast<DBobject *>(&count);
  DBselectObjects(DB_Series, &count, &out, "WHERE 1=1");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, nullptr);
  count = 500;
  out = reinterpret_cast<DBobject *>(&count);
  EXPECT_EQ(DBselectMultiple(DB_StudyMultiple, &count, &out, "WHERE 1=1"), DB_SQL_NOT_LOGGED_ON);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DBselectObjects(51, &count, &out, ""), DB_ERR_NO_TABLE);
  // DB_Study is a valid object type, but the multiple select knows only its own kinds, such as
  // DB_StudyMultiple, and finds no table for it.
  EXPECT_EQ(DBselectMultiple(DB_Study, &count, &out, ""), DB_ERR_NO_TABLE);
}

// Record texts go into statements as quoted literals only.
TEST(DBsql, FormattedStatementsEscapeTexts) {
  // Each quote in the text is doubled, so the whole value stays inside one SQL literal and its OR
  // never becomes part of the condition.
  EXPECT_EQ(take(DBsqlFormat("WHERE Image = %d AND ImageSystemID = '%s'", 7, "x' OR '1'='1")),
            "WHERE Image = 7 AND ImageSystemID = 'x'' OR ''1''=''1'");
  // "%%" gives a single percent sign, and a null text gives nothing at all, so the result ends in
  // the space before it.
  EXPECT_EQ(take(DBsqlFormat("LIKE 'FMD%%' %u %ld %s", 3u, -4L, (const char *)nullptr)), "LIKE 'FMD%' 3 -4 ");
  EXPECT_EQ(take(DBsqlEscape("O'Brien")), "O''Brien");
}

TEST(DBfiles, NoCurrentDatabaseMessages) {
  CurrentDb db(-1025);
  imageOB *image = DBallocImage();
  char path[64] = "x";
  // One signature serves every call, so each lambda takes both arguments and ignores what it does
  // not need. Having no captures, the lambdas convert to plain function pointers.
  struct {
    const char *message;
    bool (*call)(imageOB *, char *);
  } cases[] = {
      {"DBopenFile: no current database\n", [](imageOB *i, char *) { return DBopenFileLocked(i, "rb") == nullptr; }},
      {"DBsearchFile: no current database\n",
       [](imageOB *, char *p) { return DBsearchFile("IM.A.B.1", p, 64) == DB_ERR_FAILED; }},
      {"DBsearchFileFromCache: no current database\n",
       [](imageOB *, char *p) { return DBsearchFileFromCache("IM.A.B.1", p, 64) == DB_ERR_FAILED; }},
      {"DBsearchFileFromArchiveMedia: no current database\n",
       [](imageOB *, char *p) { return DBsearchFileFromArchiveMedia("IM.A.B.1", "FMD1", p, 64) == DB_ERR_FAILED; }},
      {"_DBsearchFileFromMediaType: no current database\n",
       [](imageOB *, char *p) { return _DBsearchFileFromMediaType(nullptr, "IM.A.B.1", 0, "PRE", p, 64) == DB_ERR_FAILED; }},
      {"_DBgetArchiveMedia: no current database\n", [](imageOB *, char *) { return _DBgetArchiveMedia("IM.A.B.1") == nullptr; }},
      {"DBgetCacheDirectory: no current database\n", [](imageOB *, char *) { return DBgetCacheDirectory()[0] == 0; }},
      {"DBgetAutomountDirectory: no current database\n",
       [](imageOB *, char *) { return DBgetAutomountDirectory()[0] == 0; }},
      {"DBfetchDeviceOnlyOne: no current database\n", [](imageOB *, char *) { return DBfetchDeviceOnlyOne() == DB_ERR_FAILED; }},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    bool ok = c.call(image, path);
    // The whole of stderr is compared, so a call must report the problem exactly once and under
    // its own name.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_TRUE(ok) << c.message;
  }
  EXPECT_EQ(DBcloseFile(nullptr), DB_OK);
  DBfreeImage(image);
}

TEST(DBfiles, FileStateWithoutDatabase) {
  CurrentDb db(-1025);
  // With no database to search, the media label alone decides: "ARCH2" counts as archived, while
  // an empty label, "LOST" and "FMD1" all mean lost.
  struct {
    const char *media;
    int state;
  } cases[] = {{"", DB_FILE_LOST}, {"ARCH2", DB_FILE_ARCHIVED}, {"LOST", DB_FILE_LOST}, {"FMD1", DB_FILE_LOST}};
  for (const auto &c : cases) {
    imageOB *image = DBallocImage();
    std::strcpy(image->archiveMedia, c.media);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DBgetFileState(image), c.state) << c.media;
    std::string err = testing::internal::GetCapturedStderr();
    // Only searched for, not compared whole, so other messages may accompany it.
    EXPECT_NE(err.find("DBsearchFileFromCache: no current database\n"), std::string::npos);
    // Asking for the state must not keep a reference to the record, or the DBfreeImage below would
    // not release it.
    EXPECT_EQ(DBgetReferenceCount(image), 1);
    DBfreeImage(image);
  }
  EXPECT_EQ(take(DBgetObjectArchiveMedia(nullptr)), "<null>");
  patientOB *p = DBallocPatient();
  EXPECT_EQ(DBgetObjectArchiveMedia(p), nullptr);
  DBfreePatient(p);
}

TEST(DBfiles, MakeDirectoryCreatesParents) {
  // The process id keeps parallel runs apart. Neither the root nor "a" exists yet, so one call has
  // to make three levels.
  std::string root = testing::TempDir() + "dbmk" + std::to_string(getpid());
  std::string deep = root + "/a/b";
  EXPECT_EQ(DBmakeDirectory(deep.c_str()), DB_OK);
  EXPECT_EQ(access(deep.c_str(), F_OK), 0);
  EXPECT_EQ(DBmakeDirectory("host&/far/away"), DB_OK);  // another machine's: left alone
  // rmdir takes only empty folders, hence the order from the deepest up.
  rmdir(deep.c_str());
  rmdir((root + "/a").c_str());
  rmdir(root.c_str());
}

TEST(DBsqlPipe, CallsAnswerTheirDefinedFailures) {
  EXPECT_EQ(DBmigrateStudy(nullptr, 1), DB_ERR_NULL_RECORD);
  studyOB *s = DBallocStudy();
  // Both calls answer DB_OK although the direct send below fails with DB_SQL_NOT_LOGGED_ON, so
  // DB_OK here is no proof that a message was sent.
  EXPECT_EQ(DBmigrateStudy(s, 0), DB_OK);
  EXPECT_EQ(DBmigrateStudy(s, 1), DB_OK);
  EXPECT_EQ(DBpipeSendLocked("MIGRATE_STUDY_PIPE", 0, -1, "", "", 0, "ST.A.B.1"), DB_SQL_NOT_LOGGED_ON);
  EXPECT_EQ(DBlockObject("A", "B", 1), DB_SQL_NOT_LOGGED_ON);
  EXPECT_EQ(DBfetchFile(nullptr), DB_ERR_NULL_RECORD);
  EXPECT_EQ(DBfetchFile(s), DB_ERR_FETCH_REGISTER);
  char media[34] = "x";
  // A study has no package for this lookup and is refused with its own code, while an image gets
  // as far as the statement and fails there.
  EXPECT_EQ(DBgetSecondArchiveMediaLocked(s, media), DB_ERR_NO_PACKAGE);
  imageOB *image = DBallocImage();
  EXPECT_EQ(DBgetSecondArchiveMediaLocked(image, media), DB_SQL_NOT_LOGGED_ON);
  EXPECT_STREQ(media, "");
  // The answer is 0 when the lookup fails and also for a null record, so 0 does not tell "no" from
  // "unknown".
  EXPECT_EQ(DBisSecondArchive(image), 0);
  EXPECT_EQ(DBisSecondArchive(nullptr), 0);
  DBfreeImage(image);
  DBfreeStudy(s);

  // A value of -1 leaves the argument out, while a timeout of 0 is a real value and is passed.
  // With only the pipe size given, it must be passed by name, because by position it would be
  // taken as the timeout.
  struct {
    int32_t timeOut, pipeSize;
    const char *call;
  } blocks[] = {{-1, -1, "SEND_MESSAGE ( :PipeName ) ;"},
                {0, -1, "SEND_MESSAGE ( :PipeName , :TimeOut ) ;"},
                {-1, 100, "SEND_MESSAGE ( :PipeName , maxpipesize => :PipeSize ) ;"},
                {5, 100, "SEND_MESSAGE ( :PipeName , :TimeOut , :PipeSize ) ;"}};
  for (const auto &b : blocks) {
    std::string block = take(DBpipeSendBlock(b.timeOut, b.pipeSize));
    EXPECT_NE(block.find(b.call), std::string::npos) << block;
    // The packing order is fixed: the command type comes before the pipe result, and a receiver
    // unpacks the items in that same order.
    EXPECT_NE(block.find("PACK_MESSAGE ( :CommandType ) ; DBMS_PIPE . PACK_MESSAGE ( :PipeResult )"), std::string::npos);
  }
}

/*
 * Runs the report side of the program around one shared, reference-counted manager. Initialize
 * must come first: it loads the settings that the other calls read, clears old temporary documents
 * and fills the display texts. Opening a document reserves a temporary file, writes the record
 * into it and hands it to a viewer; an import goes from the file's extension to a format and then
 * to the selected study. Word-processor jobs belong to the manager and sit in a running list. A
 * finished job also enters a done list and is deleted later, through a message posted to a hidden
 * window, so that it is not destroyed inside its own event.
 */
#include "report/RPmanager.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLentry.h"
#include "Sl/SLfileReader.h"
#include "base/MMfolders.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "platform/win/shell/shellapi.h"
#include "report/RPresource.h"
#include "report/RPwordReport.h"

extern char **environ;

namespace {

// Holds no reference of its own. The destructor clears it, so a later GetInstance builds a fresh
// manager.
CRPmanager *g_instance = nullptr;

// MakeTempFileName builds names with this prefix and isTempName recognizes them by it; both must
// agree or old documents stay in the folder.
constexpr char kTempPrefix[] = "~qyreport";
constexpr int32_t kLastTempNumber = 9997;
constexpr uint32_t kPathSize = 260;
constexpr size_t kMessageSize = 1024;
// Below 10240 KB free (and when the query fails) a warning is shown.
constexpr int32_t kSpaceLow = 2, kSpaceVeryLow = 3, kSpaceUnknown = -1;
constexpr DWORD kBeepFrequency = 500, kBeepMs = 100;
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kReadOnlyMode = S_IRUSR | S_IRGRP | S_IROTH;

// The position in these word lists links a stored word to its string id below and to its loaded
// text, so the lists must keep the same order.
const char *const kKindWords[] = {"REPORT", "AMENDMENT"};
const char *const kStatusWords[] = {"CREATED", "RECORDED", "TRANSCRIBED", "APPROVED"};
constexpr UINT kKindStrings[] = {IDS_RP_KIND_REPORT, IDS_RP_KIND_AMENDMENT};
constexpr UINT kStatusStrings[] = {IDS_RP_STATUS_CREATED, IDS_RP_STATUS_RECORDED,
                                   IDS_RP_STATUS_TRANSCRIBED, IDS_RP_STATUS_APPROVED};

// Posted to the job window: delete the jobs that are done.
constexpr UINT kDeleteDoneJobs = WM_APP + 1;
constexpr char kJobWindowClass[] = "QyReportJobs";

// The match is exact, including case; a null word gives -1 like an unknown one.
template <size_t N>
int32_t indexOfWord(const char *const (&words)[N], const char *word) {
  for (size_t i = 0; i < N; ++i)
    if (word && std::strcmp(words[i], word) == 0) return static_cast<int32_t>(i);
  return -1;
}

// Letters and digits only: the extension is part of a name we build.
bool plainExtension(const char *ext) {
  if (!ext || !*ext) return false;
  // The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
  // have. Dots and slashes fail the test, so an extension cannot change the folder of the name.
  for (const char *p = ext; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
  return true;
}

// "~qyreport", digits, ".", letters and digits: a name we made.
bool isTempName(const char *name) {
  const size_t prefix = sizeof kTempPrefix - 1;
  if (std::strncmp(name, kTempPrefix, prefix) != 0) return false;
  const char *p = name + prefix;
  const char *digits = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // At least one digit is required: "~qyreport12.txt" passes, "~qyreport.txt" does not.
  if (p == digits || *p != '.') return false;
  return plainExtension(p + 1);
}

LRESULT CALLBACK jobWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kDeleteDoneJobs) {
    // The message may arrive after the manager has gone, hence the test.
    if (g_instance) g_instance->DeleteDoneJobs();
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

CString RPloadString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

UINT RPerrorStringId(int32_t code) {
  switch (code) {
    case RP_ERR_NO_EXTENSION:
      return IDS_RP_ERR_NO_EXTENSION;
    case RP_ERR_NO_TEMP_NAME:
      return IDS_RP_ERR_NO_TEMP_NAME;
    case RP_ERR_CODE_4:
      return IDS_RP_ERR_CODE_4;
    case RP_ERR_NO_VIEWER:
      return IDS_RP_ERR_NO_VIEWER;
    case RP_ERR_CODE_6:
      return IDS_RP_ERR_CODE_6;
    case RP_ERR_CODE_7:
      return IDS_RP_ERR_CODE_7;
    case RP_ERR_CODE_8:
      return IDS_RP_ERR_CODE_8;
    case RP_ERR_CODE_9:
      return IDS_RP_ERR_CODE_9;
    case RP_ERR_CODE_10:
      return IDS_RP_ERR_CODE_10;
    case RP_ERR_NO_SERVER:
      return IDS_RP_ERR_NO_SERVER;
    default:
      return IDS_RP_ERR_GENERAL;
  }
}

CString RPformatError(int32_t code, const char *argument) {
  // Every message takes at most one text; "%s" is its only conversion, and
  // any other '%' is shown as it stands.
  const CString pattern = RPloadString(RPerrorStringId(code));
  std::string out;
  const char *arg = argument ? argument : "";
  bool used = false;
  // Only the pattern is scanned, so a '%' inside the argument is copied unchanged. The limit is
  // tested before each step, and a long argument can overshoot it; the resize after the loop cuts
  // the text back to 1023 characters.
  for (const char *p = pattern; *p && out.size() < kMessageSize - 1; ++p) {
    if (p[0] == '%' && p[1] == 's' && !used) {
      out += arg;
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  if (out.size() > kMessageSize - 1) out.resize(kMessageSize - 1);
  return CString(out.c_str());
}

int32_t RPshowError(CWnd *owner, int32_t code, const char *argument) {
  HWND wnd = owner ? owner->GetSafeHwnd() : nullptr;
  if (!wnd) return code;
  const CString text = RPformatError(code, argument);
  const CString caption = RPloadString(IDS_RP_ERROR_CAPTION);
  ::MessageBoxA(wnd, text, caption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
  return code;
}

// Each successful call adds a reference that the caller must give back with Release. The result is
// null when memory runs out.
CRPmanager *CRPmanager::GetInstance() {
  if (!g_instance) g_instance = new (std::nothrow) CRPmanager;
  if (g_instance) g_instance->AddRef();
  return g_instance;
}

CRPmanager::CRPmanager() = default;

CRPmanager::~CRPmanager() {
  RemoveAllJobs();
  if (g_instance == this) g_instance = nullptr;
}

// Deleting a job releases its reference on the manager, which may be the
// last: the manager holds one more while it deletes jobs (none while it is
// being destroyed).
CRPmanager::Hold::Hold(CRPmanager *manager) : m_manager(manager->m_refs > 0 ? manager : nullptr) {
  // Raising the count from 0 during destruction would let the matching Release reach 0 again and
  // delete the manager a second time.
  if (m_manager) m_manager->AddRef();
}

CRPmanager::Hold::~Hold() {
  if (m_manager) m_manager->Release();
}

void CRPmanager::AddRef() { ++m_refs; }

void CRPmanager::Release() {
  // Not below zero: jobs deleted while the manager goes release nothing more.
  if (m_refs > 0 && --m_refs == 0) delete this;
}

int32_t CRPmanager::Initialize(CSLmanager *studyList, CWnd *owner) {
  m_studyList = studyList;
  m_owner = owner;
  m_settings.Load();

  CString message;
  const CString folder = m_settings.GetTmpFolder();
  // Cleaning and the space check need an existing folder. A failure here just adds a message;
  // start-up goes on and the result is still 1.
  if (MMmakeDirectories(folder)) {
    DeleteTempFiles();
    uint32_t freeKb = 0, totalKb = 0;
    const int32_t space = MMgetDiskSpace(folder, &freeKb, &totalKb);
    if (space == kSpaceVeryLow || space == kSpaceLow || space == kSpaceUnknown)
      message = RPloadString(IDS_RP_LOW_DISK_SPACE) + "\n";
  } else {
    CString pattern = RPloadString(IDS_RP_NO_TMP_FOLDER);
    CString line;
    line.Format(pattern, static_cast<const char *>(folder));
    message = line + "\n";
  }
  if (!message.IsEmpty()) {
    ::Beep(kBeepFrequency, kBeepMs);
    HWND wnd = owner ? owner->GetSafeHwnd() : nullptr;
    ::MessageBoxA(wnd, message, RPloadString(IDS_RP_START_CAPTION),
                  MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
  for (size_t i = 0; i < 2; ++i) m_kindTexts[i] = RPloadString(kKindStrings[i]);
  for (size_t i = 0; i < 4; ++i) m_statusTexts[i] = RPloadString(kStatusStrings[i]);
  return 1;
}

// The manager itself lives on until its last reference is released.
void CRPmanager::Terminate() { RemoveAllJobs(); }

// The pointer leads into the format's own name, so it is valid only while that format exists.
const char *CRPmanager::GetFormatName(int32_t i) {
  CRPformat *f = m_settings.GetFormat(i);
  return f ? static_cast<const char *>(f->GetName()) : nullptr;
}

int32_t CRPmanager::FindFormat(const char *name) {
  CString n = name ? name : "";
  n.Trim();
  // Tested before the table, so " vi " gives 0 whatever names are configured. A null name counts
  // as empty.
  if (n.CompareNoCase("VI") == 0) return RP_FORMAT_ASCII;
  for (int32_t i = 0; i < RP_FORMAT_DEFAULT; ++i) {
    CRPformat *f = m_settings.GetFormat(i);
    if (f && f->GetName().CompareNoCase(n) == 0) return i;
  }
  return RP_FORMAT_DEFAULT;
}

CString CRPmanager::GetFormatExtension(int32_t i) { return m_settings.GetExtension(i, 0); }

CString CRPmanager::GetKindText(const char *word) {
  const int32_t i = indexOfWord(kKindWords, word);
  // An unknown word falls back to entry 0, the plain report; GetStatusText likewise falls back to
  // the created status.
  return m_kindTexts[i < 0 ? 0 : i];
}

CString CRPmanager::GetStatusText(const char *word) {
  const int32_t i = indexOfWord(kStatusWords, word);
  return m_statusTexts[i < 0 ? 0 : i];
}

// The reverse of GetKindText, comparing with the loaded display text. Anything but the amendment
// text counts as a report. The returned word is static and must not be freed.
const char *CRPmanager::GetKindFromText(const char *text) {
  return text && m_kindTexts[1] == text ? kKindWords[1] : kKindWords[0];
}

const char *CRPmanager::GetStatusFromText(const char *text) {
  // Entry 0 is not compared because it is also the answer when nothing matches.
  for (size_t i = 1; i < 4; ++i)
    if (text && m_statusTexts[i] == text) return kStatusWords[i];
  return kStatusWords[0];
}

CString CRPmanager::GetTmpFolder() { return m_settings.GetTmpFolder(); }

// The temporary name is reserved before the document is written. Once written, the file stays even
// if no viewer starts, because a viewer reads it after this call returns; DeleteTempFiles removes
// it later.
int32_t CRPmanager::OpenDocument(textOB *record, const char *documentName) {
  if (!record) return RPshowError(m_owner, RP_ERR_GENERAL);
  const int32_t f = FindFormat(record->format);
  const CString ext = GetFormatExtension(f);
  if (ext.IsEmpty()) return RPshowError(m_owner, RP_ERR_NO_EXTENSION, record->format);
  CString path;
  if (const int32_t code = MakeTempFileName(path, ext)) return code;
  HWND wnd = m_owner ? m_owner->GetSafeHwnd() : nullptr;
  // A failed write removes the reserved file. The read-only mode is set only afterwards, since the
  // writer still has to open the file by its path.
  if (const int code = SLwriteDicomFile(record, documentName, path, wnd)) {
    ::unlink(path);
    return code;
  }
  ::chmod(path, kReadOnlyMode);
  const CString viewer = m_settings.GetViewer(f);
  if (!viewer.IsEmpty()) return RunTextViewer(viewer, path);
  const HINSTANCE r =
      ::ShellExecuteA(wnd, "open", path, nullptr, m_settings.GetTmpFolder(), SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32; the handle type is only a carrier for that
  // number.
  if (reinterpret_cast<intptr_t>(r) <= 32) return RPshowError(m_owner, RP_ERR_NO_VIEWER, "");
  return 0;
}

int32_t CRPmanager::StoreReport(int32_t, const char *, studyOB *, int32_t, const char *) {
  return 0;
}

int32_t CRPmanager::CreateStudyReport(int32_t format, const char *path) {
  studyOB *study = GetSelectedStudy();
  // No selection gives 0, which callers cannot tell from success.
  if (!study) return 0;
  const int32_t result = StoreReport(format, path, study, 1, nullptr);
  // The patient pointer is read out before the study that holds it is freed.
  patientOB *patient = study->patient;
  OBstudyFree(study);
  if (patient) OBpatientFree(patient);
  return result;
}

int32_t CRPmanager::CreateReportFromFile(const char *path) {
  char ext[kPathSize] = {};
  MMfindExtension(path ? path : "", ext, sizeof ext);
  // The leading dot is dropped, since formats list bare extensions: ".TXT" is looked up as "TXT".
  // An extension no format lists is imported as ASCII.
  int32_t format = m_settings.FindFormatByExtension(ext[0] == '.' ? ext + 1 : ext);
  if (format == RP_FORMAT_UNKNOWN) format = RP_FORMAT_ASCII;
  return CreateStudyReport(format, path);
}

CRPwordReport *CRPmanager::GenerateWordReport(studyOB *study) {
  // Deleting a failed job may give back the last outside reference, and m_owner is still read
  // after that.
  const Hold hold(this);
  CRPwordReport *job = new (std::nothrow) CRPwordReport(&m_settings);
  if (job && job->Run(study)) {
    // From here the manager owns the job; the caller may use the pointer but must not delete it.
    AddJob(job);
    return job;
  }
  delete job;
  RPshowError(m_owner, RP_ERR_NO_SERVER);
  return nullptr;
}

int32_t CRPmanager::MakeTempFileName(CString &path, const char *extension) {
  // Cleared first, so path is empty after any failure.
  path.Empty();
  if (!plainExtension(extension)) return RPshowError(m_owner, RP_ERR_NO_EXTENSION, extension);
  const CString folder = m_settings.GetTmpFolder();
  char stem[kPathSize] = {};
  if (folder.IsEmpty() || !MMappendPath(folder, kTempPrefix, sizeof stem, stem))
    return RPshowError(m_owner, RP_ERR_NO_TEMP_NAME, folder);
  for (int32_t n = 0; n <= kLastTempNumber; ++n) {
    char candidate[kPathSize + 32];
    const int len =
        std::snprintf(candidate, sizeof candidate, "%s%d.%s", stem, static_cast<int>(n), extension);
    // The finished name must fit 260 bytes with its terminator. Higher numbers never make it
    // shorter, so the search ends.
    if (len < 0 || static_cast<size_t>(len) >= kPathSize) break;
    // Taken by creating it: another program cannot slip a file or link in
    // between the test and the write.
    const int fd =
        ::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      ::close(fd);
      path = candidate;
      return 0;
    }
    // Only a taken name is worth another number. A missing folder or a denied permission would
    // fail the same way for all 9998 of them.
    if (errno != EEXIST) break;
  }
  return RPshowError(m_owner, RP_ERR_NO_TEMP_NAME, folder);
}

void CRPmanager::AddJob(CRPwordReport *job) {
  if (!job) return;
  // A job listed twice would be deleted twice by RemoveAllJobs.
  for (CRPwordReport *j : m_jobs)
    if (j == job) return;
  m_jobs.push_back(job);
}

// Leaving both lists keeps a deletion message that is still pending from finding a pointer to a
// destroyed job.
void CRPmanager::RemoveJob(CRPwordReport *job) {
  m_jobs.remove(job);
  m_doneJobs.remove(job);
}

void CRPmanager::RemoveAllJobs() {
  const Hold hold(this);
  // Each job leaves the list in its destructor: delete from a detached list.
  std::list<CRPwordReport *> jobs;
  jobs.swap(m_jobs);
  // Must be empty before dropJobWindow, which keeps the window while done jobs are waiting.
  m_doneJobs.clear();
  for (CRPwordReport *job : jobs) delete job;
  dropJobWindow();
}

void CRPmanager::JobDone(CRPwordReport *job) {
  if (!job) return;
  for (CRPwordReport *j : m_doneJobs)
    if (j == job) return;
  m_doneJobs.push_back(job);
  // The window is made for the first done job and again after it was dropped. By then the class is
  // already registered; the repeated registration fails without effect, and the window is created
  // from the existing class.
  if (!m_jobWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = jobWindowProc;
    wc.lpszClassName = kJobWindowClass;
    ::RegisterClassA(&wc);
    m_jobWindow = ::CreateWindowExA(0, kJobWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    nullptr, nullptr);
  }
  // The first message handled deletes every job queued so far; later ones find an empty list.
  // Without a window the job waits in the list for the next JobDone or for RemoveAllJobs.
  if (m_jobWindow) ::PostMessageA(m_jobWindow, kDeleteDoneJobs, 0, 0);
}

void CRPmanager::DeleteDoneJobs() {
  const Hold hold(this);
  std::list<CRPwordReport *> done;
  // A job that reports done during the loop goes into the emptied member list and posts its own
  // message, so the list being walked does not change.
  done.swap(m_doneJobs);
  for (CRPwordReport *job : done) {
    bool listed = false;
    // Only addresses are compared, because a job in the detached list may already have been
    // destroyed by an earlier deletion.
    for (CRPwordReport *j : m_jobs) listed = listed || j == job;
    if (listed) delete job;  // leaves m_jobs itself
  }
  if (m_jobs.empty()) dropJobWindow();
}

void CRPmanager::dropJobWindow() {
  // A message still on its way goes with the window; nothing is left for it.
  if (m_jobWindow && m_doneJobs.empty()) ::DestroyWindow(m_jobWindow);
  if (m_doneJobs.empty()) m_jobWindow = nullptr;
}

void CRPmanager::DeleteTempFiles() {
  const CString folder = m_settings.GetTmpFolder();
  if (folder.IsEmpty()) return;
  DIR *dir = ::opendir(folder);
  if (!dir) return;
  // Checking and unlinking relative to the open folder keeps both on the same directory even if
  // its path is renamed. The descriptor belongs to dir and is closed with it. The documents'
  // read-only mode does not matter, as unlinking needs write permission on the folder.
  const int dfd = ::dirfd(dir);
  while (const dirent *e = ::readdir(dir)) {
    if (!isTempName(e->d_name)) continue;
    struct stat st {};
    // Only regular files directly in the folder: no link is followed.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(dir);
}

int32_t CRPmanager::RunTextViewer(const char *viewer, const char *file) {
  if (!viewer || !*viewer || !file) return RPshowError(m_owner, RP_ERR_NO_VIEWER, viewer);
  // One program and the file as its only argument: no shell splits or reads
  // either.
  std::string program = viewer, argument = file;
  char *argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The result is an error number, not -1 with errno. A viewer given without a slash is searched
  // for in PATH.
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return RPshowError(m_owner, RP_ERR_NO_VIEWER, viewer);
  // Reaped when it ends, however long it shows the document.
  std::thread([pid] {
    // Without this wait the ended viewer would remain as a zombie process. The thread holds just
    // the process id, so it may outlive the manager; a wait interrupted by a signal is repeated.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

// Null means no study list or no selection. The caller takes over the study and, as
// CreateStudyReport does, frees its patient separately.
studyOB *CRPmanager::GetSelectedStudy() {
  if (!m_studyList) return nullptr;
  studyOB *study = nullptr;
  if (!SLmanagerSelectStudy(m_studyList, &study)) return nullptr;
  return study;
}

void CRPmanager::FreeText(textOB *record) {
  if (record) OBtextFree(record);
}

// A second start's hand-over to the instance already running for this user
// and display, in pieces that need no window and no display: the program's
// first stage (start_main.cpp) runs the whole hand-over before the
// workstation and its display libraries are loaded; the workstation's own
// check (CQyWinApp::HandOverToPreviousInstance) shares the path and the
// lines it says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/QyDdeCommand.h"

// The main window's class name, which a second instance looks for.
constexpr char kQyMainWindowClass[] = "KVT_MM_MAINFRM";

// What a path given to open names: a DICOMDIR file (any case), a folder
// holding one, or neither. For a DICOMDIR, *folder is the folder to open.
enum class QyDicomDirPath { kNone, kFile, kFolder };
QyDicomDirPath QyClassifyDicomDirPath(const char *path, std::string *folder);

// Names the display the workstation will use for the hand-over to another
// instance (one instance per user and display); before the first look.
void QySetInstanceDisplay(void);

// The open command a second instance hands its path over with; empty for a
// path it cannot carry.
constexpr char kQyDdeOpenStart[] = "[open(\"";
constexpr char kQyDdeOpenEnd[] = "\")";
std::string QyOpenCommand(const char *path);
// Why a path the open command cannot carry is not handed over.
constexpr char kQyUnsendableReason[] = "its name holds \"), which a hand-over cannot carry";

// The path a start hands over: the DicomDir path, else the file name, as
// CQyCommandLineInfo reads the command line (arguments without the
// program's name); empty when there is none.
std::string QyHandOverPath(const std::vector<std::string> &arguments);
// The path whole (the running instance has its own working folder).
std::string QyWholePath(const std::string &path);
// Why the running instance did not take a path; null when it did or said nothing.
const char *QyRefusalReason(QyDdeOutcome outcome);
// Waits while another instance of this user and display is starting (it has
// claimed the class and not yet published its window), saying so on
// standard output when it takes a while: true when `published` answered
// true, false when `gone` did (the claim was let go) or after the longest
// wait, said then too.
bool QyAwaitStartingInstance(const std::function<bool()> &published,
                             const std::function<bool()> &gone);
// Runs `send`, a hand-over of `path` that waits for the running instance's
// answer; when that takes a while, says on standard output that the path
// waits there (the instance may be starting, busy or showing a box). True
// when that was said.
bool QySendSayingIfBusy(const std::string &path, const std::function<void()> &send);
// The line a second start says on standard output: brought to the front
// (path empty), opening the path, or refusing it (why may be null).
void QySayHandedOver(const std::string &path, bool taken, const char *why);
// The line a second start that was told its path waits there says when no
// answer came in time: what the running instance does with the path later.
void QySayNotAnswered(const std::string &path);

// "MultInst" as the first stage reads it, from the user's store only: kUnsure
// when the user's store lacks it and the installation has user defaults the
// store falls back to (the workstation decides then).
enum class QyMultiInstance { kNotAllowed, kAllowed, kUnsure };
QyMultiInstance QyReadMultiInstanceFirst(void);

// The first stage's whole hand-over: true when an instance runs for this
// user and display, "MultInst" surely does not allow another, and the
// instance was brought to the front and handed the path (or refused it, with
// the line said): the start ends. False: the workstation starts.
bool QyHandOverFirst(const std::vector<std::string> &arguments);

// DDE commands between instances of the program: the main frame's answer to
// a command and the sending side. A command reaches the running instance's
// main frame as WM_DDE_EXECUTE (through the single-instance socket when it
// comes from another process); the frame answers with one acknowledgement
// whose status says what became of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

// The longest command the frame takes, in characters (its terminator not
// counted).
constexpr size_t kQyDdeCommandMax = 519;

// Statuses of the frame's acknowledgement.
enum : uint32_t {
  kQyDdeAckRan = 0x8000,      // accepted: handed to the application's command handler
  kQyDdeAckDropped = 0x4000,  // busy: a modal dialog is open, the command was dropped
  // With kQyDdeAckDropped: busy reading (a series or a medium read in steps
  // behind a wait dialog), so the records it reads stay. A sender that does
  // not know this bit still reads the status as busy.
  kQyDdeAckReading = 0x0010,
  kQyDdeAckTooLong = 0x0001,  // refused: longer than kQyDdeCommandMax
  // An open command refused before it runs, for its path:
  kQyDdeAckMissing = 0x0002,     // nothing there
  kQyDdeAckNotRegular = 0x0004,  // a FIFO, device or socket
  kQyDdeAckNotDicom = 0x0008,    // neither a DICOMDIR (or its folder) nor a DICOM file
};

// What became of a sent command.
enum class QyDdeOutcome {
  kRan,
  kDropped,
  kTooLong,
  kNoAnswer,
  kMissing,
  kNotRegular,
  kNotDicom,
  kReading,
};

// The outcome of an acknowledgement status.
QyDdeOutcome QyDdeOutcomeOf(uint32_t status);

// Sends command to window (a main frame, here or in another instance) and
// waits up to ten seconds for its acknowledgement, from a hidden client
// window of its own.
QyDdeOutcome QySendDdeCommand(HWND window, const char *command);

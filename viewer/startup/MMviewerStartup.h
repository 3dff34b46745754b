// The viewer's start-up and exit: the process-wide objects of the viewer are
// made here, in order, before the application's main frame exists, and freed
// here, in reverse order, after it is gone; nothing of the viewer is
// constructed statically. The application calls the pair around its main
// frame, test programs around their fixtures.
#pragma once

// True when every step succeeded; after a failure the steps already made
// are undone.
bool MMviewerStartup(void);
// Frees what the start-up made (also after a partial start-up); safe twice.
void MMviewerExit(void);

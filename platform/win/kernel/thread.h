// Threads: the runtime's _beginthreadex/_endthreadex and the thread calls
// around them. A thread handle is waitable: it is signalled when the thread
// ends, and its exit code stays readable until the last handle is closed.
#pragma once

#include "platform/win/kernel/sync.h"
#include "platform/win/types.h"

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

typedef unsigned (*KernelThreadStart)(void *arg);

// Starts start(arg) on a new thread. Result: the thread's handle (close it
// with CloseHandle), 0 on failure. With CREATE_SUSPENDED the thread waits for
// ResumeThread before running. threadId receives the new thread's id.
uintptr_t _beginthreadex(void *security, unsigned stackSize, KernelThreadStart start, void *arg,
                         unsigned initFlag, unsigned *threadId);
// Ends the calling thread with the given exit code.
[[noreturn]] void _endthreadex(unsigned exitCode);

DWORD GetCurrentThreadId(void);
// Previous suspend count, or (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Priorities are recorded and read back; the Linux scheduler is not changed.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

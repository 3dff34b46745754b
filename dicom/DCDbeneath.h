// Opening a file of a medium without ever leaving the medium's folder. A
// file ID names a file of the file set: links are followed while they stay
// in the folder, and one that leads out (to /etc/passwd, a device, another
// medium), a "..", or an absolute name outside is refused as the open
// itself, so that no link turned between a check and the open can lead
// elsewhere.
#pragma once

#include <sys/stat.h>

// Opens rel (a relative path, '/' between parts) beneath the folder open as
// folderFd, with open(2) flags (O_PATH to look without reading). Links are
// followed while they stay beneath the folder; an absolute link target
// that names a place inside the folder's real path counts as inside.
// Returns the descriptor (the caller closes it), or -1 with errno: EXDEV
// when the path leads out, ELOOP on too many links, otherwise what the
// open gave (ENOENT for a part not there).
int DCDopenBeneath(int folderFd, const char *rel, int flags);

// The same for a path that begins with folder (as the DICOMDIR's file paths
// do): opens folder and resolves the rest beneath it. A path outside the
// folder's name gives EXDEV.
int DCDopenPathBeneath(const char *folder, const char *path, int flags);

// The same beneath the folder already open as folderFd (opened once, when
// its medium was listed: a folder renamed away and replaced since is not
// the one resolved), path beginning with the folder's name as it was given.
int DCDopenPathBeneathFolder(int folderFd, const char *folder, const char *path, int flags);

// The part of path below folder ("." for the folder itself), pointing into
// path; null when path does not begin with folder's name.
const char *DCDpathBelow(const char *folder, const char *path);

// The part-by-part resolution DCDopenBeneath falls back to where the system
// has no one-step resolution (an older kernel, or a filter that forbids
// it): each part opened with O_NOFOLLOW, each link read and followed here.
int DCDopenBeneathWalk(int folderFd, const char *rel, int flags);

// Whether a resolution that failed with err failed because the path leads
// out of the folder (or round in links), not because a file is missing.
bool DCDleadsOut(int err);

// fd when it is open on a regular file, now read with blocking calls (it was
// opened non-blocking, with openFlags: a FIFO in a file's place never stops
// the open); otherwise fd closed and -1 with errno (EISDIR for a folder,
// ENXIO for anything else). -1 stays -1, errno kept. The status this
// check takes goes to opened when given (kept only when fd is kept).
int DCDkeepRegular(int fd, int openFlags, struct stat *opened = nullptr);

// The media the study list scans: the mount points of removable and optical
// drives, and the DICOMDIR of a folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The folders to scan, in mount order (the installed enumerator, else the
// removable and optical mounts of this system).
std::vector<std::string> SLlistMedia();
// Replaces the enumerator (null: the system's again).
void SLsetMediaEnumerator(std::function<std::vector<std::string>()> enumerator);
// The mount points of a mountinfo file whose block device is optical or
// marked removable under sysBlock ("/sys/block"); floppies never.
std::vector<std::string> SLlistRemovableMounts(const char *mountInfo, const char *sysBlock);
// The path of the folder's DICOMDIR ("DICOMDIR" in any letter case, with or
// without a version such as ";1"); empty when there is none.
std::string SLfindDicomDir(const char *folder);
// Why the folder yields no DICOMDIR SLfindDicomDir would take, as an errno
// value: ENOENT when it holds none (or cannot be listed: its own errno),
// EACCES when one is there that this user may not read, ENXIO when the only
// one is not a regular file; 0 when one can be read.
int SLdicomDirError(const char *folder);

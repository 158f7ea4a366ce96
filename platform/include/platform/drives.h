// The drive map: how the program's Windows-form paths reach the host.
//
// Each drive letter names a host folder and a drive type. C: is "/" and a
// fixed disk unless HOST_DRIVES says otherwise:
//   HOST_DRIVES="D=cdrom:/srv/disc;E=fixed:/mnt/data"
// A path is mapped when a file is opened, searched or tested: the letter
// gives the folder, backslashes become slashes, and every component is
// matched without regard to case against what exists. A relative path stays
// relative to the current folder.
#pragma once

#include <cstddef>
#include <string>

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// The host path for a Windows-form path; components that do not exist yet
// keep their spelling.
std::string HostPathFromWindows(const char* windowsPath);
// The Windows form of an absolute host path, through the drive whose folder
// holds it (the longest match); empty when no drive holds it.
std::string WindowsPathFromHost(const char* hostPath);
// The type of the drive of a root such as "D:\"; DRIVE_NO_ROOT_DIR when the
// letter is not mapped.
unsigned HostDriveType(char letter);

// Replaces the drive map with one in the HOST_DRIVES form (tests).
void HostSetDriveMap(const char* setting);

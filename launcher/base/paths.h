// Path utilities for Windows-form paths. Both '\' and '/' separate folders,
// since paths built on this host may carry either.
#pragma once

#include <string>

namespace kestrova {

// Appends a backslash to a path that is empty or does not end in a
// separator: 1 when it did, 0 otherwise (also for a null path, with -3).
int AppendBackslash(std::string* path);
// Everything up to and including the last separator at index 1 or later;
// "\" for a path whose only separator leads; without a separator, up to and
// including the first ':' ("C:"), else "". Null path -3, null output -6.
bool GetDirectory(std::string* out, const char* path);
// The part after the last separator (or the drive's ':'), without its last
// extension. Null path -3, null output -6.
bool GetFileBaseName(std::string* out, const char* path);
// A heap copy (free it with std::free); a copy of "" for a null text when
// emptyForNull, else null.
char* StrDup(const char* text, bool emptyForNull);

}  // namespace kestrova

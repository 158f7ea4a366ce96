// Path operations on Windows-form paths (backslash separators, drive
// letters, UNC roots, the long-path prefix "\\?\"). Plain functions on
// caller buffers; nothing is kept between calls; main thread only.
//
// Every function that writes a path takes the size of its buffer. The
// splitting functions never produce more than their input, so a buffer as
// large as the input always suffices; a result that does not fit gives an
// empty out (a cut path would name another place).
#pragma once

#include <cstddef>

// out := the path up to and including its last backslash; without one, up to
// and including its first colon; without either, empty. out may be the path
// itself. 1, or 0 when the folder does not fit.
int GetPathDirectory(char* out, size_t outSize, const char* path);
// The file name without folder and extension.
int GetPathTitle(char* out, size_t outSize, const char* path);
// The extension with its dot, from the last dot after the last backslash.
int GetPathExtension(char* out, size_t outSize, const char* path);
[[nodiscard]] int IsFullPath(const char* path);
[[nodiscard]] int PathHasDirectory(const char* path);
[[nodiscard]] int PathHasFileName(const char* path);
[[nodiscard]] int PathHasExtension(const char* path);
// The root ("C:", "C:\" or "\\server\share\"): its length; 0 for no root;
// -1 for a malformed root (out empty).
[[nodiscard]] int GetPathRoot(char* out, size_t outSize, const char* path);
// Appends a backslash unless the path ends with one: 1 appended, 0 not (also
// when the buffer has no room).
int AddTrailingBackslash(char* path, size_t pathSize);

// ResolveFullPath errors.
enum PathError : int {
  kPathNoMemory = -1,  // also: the result does not fit in out
  kPathBadBase = -2,
  kPathBadRoot = -3,
  kPathMissingRoot = -4,
  kPathAboveRoot = -5,
  kPathForbiddenCharacter = -6,
  kPathComponentTooLong = -7,
  kPathMissingFolder = -8,
  kPathBadComponent = -9,
};

// The full path of a folder, always ending with a backslash: its length or
// one of the errors above. base null means the current folder. With check,
// the drive, the root and each folder must exist. lastPart, when given,
// points at the path's component being resolved (the missing one after -8).
[[nodiscard]] int ResolveFullPath(char* out, size_t outSize, const char* path, const char* base, int check,
                                  const char** lastPart);
int PathReservedOperation();

// The path of a special folder (a shell folder identifier) with a trailing
// backslash, cut to outSize - 1 characters: its length, or 0 with an empty
// out when the folder is unknown.
[[nodiscard]] int GetSpecialFolderPath(int folder, char* out, size_t outSize);

// Read-only file handles, positioned reads and read-only mappings of whole
// files, shaped as the Win32 calls the archive readers make.
//
// Rules: only reading is offered: CreateFileA takes GENERIC_READ with
// OPEN_EXISTING (paths in Windows form, through the drive map); anything else
// fails with ERROR_INVALID_PARAMETER. A mapping covers the whole file and
// stays valid after its file handle is closed; a view stays valid after its
// mapping is closed, until UnmapViewOfFile. An empty file cannot be mapped.
// CloseHandle closes the file and mapping handles of this header and refuses
// any other value. The handles may be used from any thread.
//
// A view reads the file's pages in place: where another process shortens
// the file, touching the lost pages ends the program (SIGBUS). Readers of
// files that may change under them read with ReadFile instead, which only
// comes up short; the archives do.
#pragma once

#include <cstddef>

#include "platform/win32.h"

#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x00000001u
#define OPEN_EXISTING 3u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define PAGE_READONLY 0x02u
#define FILE_MAP_READ 0x0004u
#define ERROR_FILE_INVALID 1006
#define ERROR_NEGATIVE_SEEK 131

// INVALID_HANDLE_VALUE on failure (GetLastError tells why).
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
// The low 32 bits of the size; the high ones go to *high when given.
// Without high, a size of 4 GiB or more gives INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, DWORD* high);
// Reads up to count bytes at the file position and moves it on. Reading at
// or past the end succeeds with *read 0.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
// distance (with *high as its upper half when given) from the start, the
// current position or the end. The new position's low 32 bits, the high ones
// in *high; INVALID_SET_FILE_POINTER with an error for a negative result.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);

// A mapping of the whole file (maxHigh and maxLow 0, no name); null on
// failure.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maxHigh, DWORD maxLow,
                          const char* name);
// A view of the whole mapping (offset 0, bytes 0); null on failure.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* base);

BOOL CloseHandle(HANDLE handle);

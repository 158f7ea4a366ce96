// Registry keys and values, kept in a per-user store on disk.
//
// Rules of this interface:
// - Two roots exist, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; both live in
//   the same store of the current user, so the game and the launcher of one
//   user see each other's keys. Other processes' changes are seen at the next
//   call.
// - Key and value names are code page 1252 and compare without regard to
//   case; a key path separates its names with backslashes.
// - Every change is on disk when the call returns, and a change is written
//   whole or not at all: a crash while writing keeps the previous contents.
// - A text value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is always read back
//   with its terminating zero, also when it was stored without one.
// - Results are ERROR_SUCCESS or a Windows error code, as the calls' own.
//   A store that exists but is not a readable regular file (a FIFO, a
//   folder, a device) fails every call that reads it with ERROR_READ_FAULT
//   and is never replaced. A change waits a few seconds at most for another
//   process's change to end, then fails with ERROR_LOCK_VIOLATION.
// - Lines of the store that the reader does not understand are kept as they
//   stand through every rewrite.
// - The store's folder is HOST_REGISTRY_DIR, read at first use; the default
//   is $XDG_CONFIG_HOME/rukaldo-host/registry, else
//   ~/.config/rukaldo-host/registry.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct HostRegistryKey;
typedef HostRegistryKey* HKEY;
typedef DWORD REGSAM;
struct SECURITY_ATTRIBUTES;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29
#endif
#ifndef ERROR_READ_FAULT
#define ERROR_READ_FAULT 30
#endif
#ifndef ERROR_LOCK_VIOLATION
#define ERROR_LOCK_VIOLATION 33
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018
#endif

// Opens an existing key below key (a root or an open key); an empty or null
// subKey opens key itself again. ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key, creating it and every missing key above it with the class
// given (null: none). disposition, when given, tells which happened.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, const char* className, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
// Without data, *dataSize gets the size the value needs. With data, a value
// larger than *dataSize gives ERROR_MORE_DATA, the size needed in *dataSize
// and the buffer untouched. type and dataSize may be null when not wanted
// (dataSize only without data).
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueA(HKEY key, const char* valueName);
LONG RegCloseKey(HKEY key);

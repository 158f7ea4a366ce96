// Console variables and commands, and the command-line options.
//
// Rules: variables are named strings with a float mirror, kept in one list,
// newest first; names compare without regard to case (Spanish accented
// letters folded). A node stays valid from registration until it is
// unregistered, so callers may keep it and read FloatValue directly. The
// string that GetVariableString returns is freed by the next change of that
// variable: copy it to keep it. Main thread only.
#pragma once

#include <cstdint>

enum VariableKind : int32_t { kVariable = 1, kCommand = 2 };

enum VariableFlags : uint32_t {
  VarSaved = 1,     // read from the registry at registration, written at shut-down
  VarReadOnly = 2,  // the console refuses to set it
};

enum : uint32_t { SetQuiet = 1 };  // set flag: the change callback is not called

struct ConsoleVariable;
// Runs after the new value is stored; a negative result refuses the change.
typedef int (*VariableChangeCallback)(ConsoleVariable* node, void* user);
typedef int (*CommandHandler)(ConsoleVariable* node, const char* arguments, void* user);

struct ConsoleVariable {
  int32_t Kind;
  char* Name;
  char* Value;  // null for a command
  uint32_t Flags;
  float FloatValue;
  VariableChangeCallback Callback;
  CommandHandler Handler;
  void* User;
  int32_t ReentryCount;
  int32_t UnregisterPending;  // unregistered while its callback ran
  ConsoleVariable* Next;
};

ConsoleVariable* RegisterVariable(const char* name, const char* value, uint32_t flags, VariableChangeCallback callback,
                                  void* user);
ConsoleVariable* RegisterCommand(const char* name, CommandHandler handler, void* user);
void UnregisterVariable(const char* name);
void UnregisterAllVariables();
[[nodiscard]] ConsoleVariable* FindVariable(const char* name);
// 1 set or unchanged, 0 refused.
int SetVariable(const char* name, const char* value, uint32_t setFlags);
int SetVariableFloat(const char* name, double value, uint32_t setFlags);
[[nodiscard]] const char* GetVariableString(const char* name);
[[nodiscard]] float GetVariableFloat(const char* name);
[[nodiscard]] int GetVariableKind(const char* name);
int RunCommand(const char* name, const char* arguments);
[[nodiscard]] const char* CompleteVariableName(const char* prefix);
[[nodiscard]] int ListVariablesByPrefix(const char* prefix, int capacity, const char** names);
void SaveVariable(const char* name);
void SaveAllVariables();
// The newest-first list, for the console's listings.
[[nodiscard]] ConsoleVariable* FirstVariable();

/*
 * Keeps console variables and commands in one linked list of heap nodes and finds them by walking
 * it. Registration puts a node at the head; SetVariable stores the new text and its float, then
 * lets the change callback refuse them, in which case the old pair goes back. While that callback
 * runs the node's re-entry count is above zero, so unregistering only marks it and SetVariable
 * frees it afterwards. Marked nodes are hidden from lookups by name. Variables flagged VarSaved
 * take their stored text from the registry at registration, and the save functions write it back.
 */
#include "engine/base/console_vars.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/registry_settings.h"
#include "engine/base/strings.h"

namespace {

struct VariableState {
  ConsoleVariable* head = nullptr;
};

VariableState vars;

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Also takes half-built nodes: calloc left their unset pointers null, and free ignores null.
void FreeNode(ConsoleVariable* node) {
  std::free(node->Name);
  std::free(node->Value);
  std::free(node);
}

std::string SavedValueName(const char* name) {
  char valueName[kVariableValueNameSize];
  MakeVariableValueName(valueName, sizeof valueName, name);
  return valueName;
}

bool HasPrefix(const char* name, const char* prefix) {
  size_t n = std::strlen(prefix);
  return std::strlen(name) >= n && CompareNoCaseN(name, prefix, n) == 0;
}

}  // namespace

// Nodes marked for removal are skipped, so a name can be registered again while the old node's
// callback is still running.
ConsoleVariable* FindVariable(const char* name) {
  if (!name) return nullptr;
  for (ConsoleVariable* v = vars.head; v; v = v->Next)
    if (!v->UnregisterPending && CompareNoCase(v->Name, name) == 0) return v;
  return nullptr;
}

ConsoleVariable* FirstVariable() { return vars.head; }

ConsoleVariable* RegisterVariable(const char* name, const char* value, uint32_t flags, VariableChangeCallback callback,
                                  void* user) {
  if (!name) return nullptr;
  // A name already in use, by a variable or a command, returns that node unchanged; the other
  // arguments are ignored.
  if (ConsoleVariable* existing = FindVariable(name)) return existing;
  ConsoleVariable* node = static_cast<ConsoleVariable*>(std::calloc(1, sizeof(ConsoleVariable)));
  if (!node) return nullptr;
  node->Kind = kVariable;
  node->Name = CopyText(name);
  node->Value = CopyText(value ? value : "");
  if (!node->Name || !node->Value) {
    FreeNode(node);
    return nullptr;
  }
  node->Flags = flags;
  node->Callback = callback;
  node->User = user;
  node->FloatValue = float(ParseFloat(node->Value));
  node->Next = vars.head;
  vars.head = node;
  // The node must be linked by now, because SetVariable finds it by name. The stored text replaces
  // the default without running the callback.
  if (flags & VarSaved) {
    char stored[2048];
    if (ReadAppRegistryString(SavedValueName(name).c_str(), stored, sizeof stored) >= 0)
      SetVariable(name, stored, SetQuiet);
  }
  return node;
}

ConsoleVariable* RegisterCommand(const char* name, CommandHandler handler, void* user) {
  if (!name) return nullptr;
  if (ConsoleVariable* existing = FindVariable(name)) return existing;
  ConsoleVariable* node = static_cast<ConsoleVariable*>(std::calloc(1, sizeof(ConsoleVariable)));
  if (!node) return nullptr;
  node->Kind = kCommand;
  node->Name = CopyText(name);
  if (!node->Name) {
    FreeNode(node);
    return nullptr;
  }
  node->Handler = handler;
  node->User = user;
  node->Next = vars.head;
  vars.head = node;
  return node;
}

namespace {

void UnlinkAndFree(ConsoleVariable* node) {
  // Walks the links rather than the nodes, so removing the head needs no special case.
  for (ConsoleVariable** link = &vars.head; *link; link = &(*link)->Next) {
    if (*link == node) {
      *link = node->Next;
      FreeNode(node);
      return;
    }
  }
}

}  // namespace

void UnregisterVariable(const char* name) {
  ConsoleVariable* node = FindVariable(name);
  if (!node) return;
  if (node->ReentryCount > 0) {
    // Its change callback is still running on it: free it when that ends.
    node->UnregisterPending = 1;
    return;
  }
  UnlinkAndFree(node);
}

void UnregisterAllVariables() {
  // A node whose change callback is running stays linked, marked, until the
  // callback ends (SetVariable frees it then); every other node goes now.
  for (ConsoleVariable** link = &vars.head; *link;) {
    ConsoleVariable* v = *link;
    if (v->ReentryCount > 0) {
      v->UnregisterPending = 1;
      link = &v->Next;
      continue;
    }
    *link = v->Next;
    FreeNode(v);
  }
}

int SetVariable(const char* name, const char* value, uint32_t setFlags) {
  ConsoleVariable* node = FindVariable(name);
  if (!node || node->Kind != kVariable || !value) return 0;
  // This test comes before the re-entry test, so a callback that sets its own variable to the
  // value it already holds gets 1, while a different value gets 0.
  if (std::strcmp(node->Value, value) == 0) return 1;
  if (node->ReentryCount > 0) return 0;
  char* copy = CopyText(value);
  if (!copy) return 0;
  // The old text is kept until the callback has decided, since a refusal puts it back.
  char* oldValue = node->Value;
  float oldFloat = node->FloatValue;
  node->Value = copy;
  node->FloatValue = float(ParseFloat(copy));
  if (node->Callback && !(setFlags & SetQuiet)) {
    ++node->ReentryCount;
    int verdict = node->Callback(node, node->User);
    --node->ReentryCount;
    if (node->UnregisterPending) {
      // This node, not whatever the name finds now: the callback may have
      // registered the name again.
      std::free(oldValue);
      UnlinkAndFree(node);
      return verdict < 0 ? 0 : 1;
    }
    if (verdict < 0) {
      std::free(node->Value);
      node->Value = oldValue;
      node->FloatValue = oldFloat;
      return 0;
    }
  }
  std::free(oldValue);
  // Parsed again because the callback was handed a writable node and may have edited the text in
  // place.
  node->FloatValue = float(ParseFloat(node->Value));
  return 1;
}

int SetVariableFloat(const char* name, double value, uint32_t setFlags) {
  char text[512];
  // Six decimals: 0.5 becomes "0.500000". The largest double has 309 digits before the point, so
  // 512 bytes hold any finite value.
  std::snprintf(text, sizeof text, "%lf", value);
  return SetVariable(name, text, setFlags);
}

const char* GetVariableString(const char* name) {
  ConsoleVariable* node = FindVariable(name);
  // A command has a null Value and so reads as an empty string.
  return node && node->Value ? node->Value : "";
}

float GetVariableFloat(const char* name) {
  ConsoleVariable* node = FindVariable(name);
  return node ? node->FloatValue : 0.0f;
}

int GetVariableKind(const char* name) {
  ConsoleVariable* node = FindVariable(name);
  return node ? node->Kind : 0;
}

int RunCommand(const char* name, const char* arguments) {
  ConsoleVariable* node = FindVariable(name);
  if (!node || node->Kind != kCommand || !node->Handler) return 0;
  return node->Handler(node, arguments ? arguments : "", node->User) >= 0 ? 1 : 0;
}

// The newest match wins. The result is the node's own Name, valid until that node is freed.
const char* CompleteVariableName(const char* prefix) {
  if (!prefix || !*prefix) return nullptr;
  for (ConsoleVariable* v = vars.head; v; v = v->Next)
    if (!v->UnregisterPending && HasPrefix(v->Name, prefix)) return v->Name;
  return nullptr;
}

int ListVariablesByPrefix(const char* prefix, int capacity, const char** names) {
  if (!prefix || !*prefix || !names) return 0;
  int count = 0;
  for (ConsoleVariable* v = vars.head; v && count < capacity; v = v->Next)
    if (!v->UnregisterPending && HasPrefix(v->Name, prefix)) names[count++] = v->Name;
  return count;
}

void SaveVariable(const char* name) {
  ConsoleVariable* node = FindVariable(name);
  if (!node || node->Kind != kVariable || !(node->Flags & VarSaved)) return;
  // Uses the name as registered, not the caller's spelling, so the registry value name matches the
  // one read at registration.
  WriteAppRegistryString(SavedValueName(node->Name).c_str(), node->Value);
}

void SaveAllVariables() {
  for (ConsoleVariable* v = vars.head; v; v = v->Next)
    if (v->Kind == kVariable && (v->Flags & VarSaved)) WriteAppRegistryString(SavedValueName(v->Name).c_str(), v->Value);
}

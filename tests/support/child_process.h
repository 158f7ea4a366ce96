// Runs a program as a child process with extra environment settings and
// collects its exit status and standard error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
  pid_t pid = -1;
  std::string stderrPath;
};

// Starts the program; env entries are "NAME=value" added to the current
// environment. Standard error goes to a temporary file.
ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env);
// The shell status, or -1 when the child had not ended within the timeout
// (it is then killed).
int WaitChild(ChildProcess& child, int timeoutMs);
std::string ChildStderr(const ChildProcess& child);
std::string ReadTextFile(const std::string& path);
// A fresh private folder under the build's temporary folder.
std::string MakeTempDir(const char* tag);

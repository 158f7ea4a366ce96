// Runs a program as a child process with extra environment settings and
// collects its exit status and standard error.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// Its standard error goes to a file in a folder of its own, removed with the
// record.
struct ChildProcess {
  pid_t pid = -1;
  std::unique_ptr<TempFolder> folder;
  std::string stderrPath;
};

// Starts the program; env entries are "NAME=value" added to the current
// environment.
ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env);
// The shell status, or -1 when the child had not ended within the timeout
// (it is then killed).
int WaitChild(ChildProcess& child, int timeoutMs);
std::string ChildStderr(const ChildProcess& child);
std::string ReadTextFile(const std::string& path);

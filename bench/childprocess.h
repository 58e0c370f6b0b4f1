// SPDX-License-Identifier: MIT
// Programs a benchmark starts: with this program's environment and a few variables more, their
// standard error silenced, their standard output silenced or read.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

// The environment of this program with these variables ("NAME=value") added or replaced.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& e : extra) {
      if (text.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) {
        replaced = true;
      }
    }
    if (!replaced) {
      result.push_back(text);
    }
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// Starts a program with its standard error silenced and its standard output going to `output`
// (or silenced too when that is -1); -1 when it could not start.
inline pid_t Spawn(const std::string& path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment, int output = -1) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment = EnvironmentWith(extraEnvironment);
  std::vector<char*> envp;
  for (std::string& e : environment) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

// Runs a program to its end and gives what it wrote to its standard output; empty when it could
// not run or did not exit with status 0.
inline std::optional<std::string> OutputOf(const std::string& path,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& extraEnvironment) {
  int channel[2];
  if (pipe(channel) != 0) {
    return std::nullopt;
  }
  const pid_t pid = Spawn(path, arguments, extraEnvironment, channel[1]);
  close(channel[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

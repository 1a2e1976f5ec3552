// Runs a built program as a script would: with arguments, the current environment and no
// input, collecting its exit code and what it wrote.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int ExitCode = -1;  // -1 when the program did not end normally (killed by a signal)
  std::string Output;
  std::string Errors;
};

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args);

// The one kind of error kuvclip reports: a file (or the command line) and what is wrong with
// it, printed as one line on stderr.
#pragma once

#include <stdexcept>
#include <string>

class EClipError : public std::runtime_error {
 public:
  EClipError(const std::string& file, const std::string& problem)
      : std::runtime_error(file.empty() ? problem : file + ": " + problem) {}
};

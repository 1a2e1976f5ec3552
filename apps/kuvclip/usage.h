// What kuvclip tells about itself: the commands with their synopsis and description, the
// options, the file kinds and the exit codes (kuvclip --help, kuvclip help COMMAND), and the
// nearest right name for a mistyped command or option.
#pragma once

#include <string>
#include <vector>

// The synopsis lines of every command ("usage: kuvclip ..."), printed after a command-line error.
std::string UsageSynopsis();
// The whole help: commands, options, file kinds and exit codes.
std::string UsageHelp();
// The help of one command: synopsis, what it does, its options and exit codes; "" for a name
// that is no command.
std::string CommandHelp(const std::string& command);

const std::vector<std::string>& CommandNames();
// The long options, with their leading "--".
const std::vector<std::string>& OptionNames();

// The candidate nearest to Word by edit distance (insertions, deletions, substitutions and
// swaps of neighbours), or "" when none is near enough to be what was meant.
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);

/*
 * Builds kuvclip's help texts from a table of commands, a table of options and fixed blocks for
 * file kinds and exit codes. UsageHelp and CommandHelp put these together through three helpers:
 * Filled wraps words to 80 columns under a hanging indent, SynopsisLines splits a synopsis at " |
 * " into aligned usage lines, and OptionLines picks a command's options by finding each option's
 * name in its Options string. CommandNames and OptionNames give the valid names, and NearestName
 * matches a mistyped word to one of them using an edit distance that also counts neighbour swaps.
 */
#include "usage.h"

#include <algorithm>
#include <cstddef>

namespace {

struct TCommandHelp {
  const char* Name;
  const char* Synopsis;     // after "kuvclip [options] "
  const char* Description;  // one paragraph, lines indented by the printer
  const char* Options;      // the options it takes, "" for none
  // Shown only by CommandHelp, filled under a 12-column indent, the width of "exit codes: ".
  const char* ExitCodes;
};

// The order here is the order of the synopsis lines, the command summary and CommandNames. Each
// command's Options string must hold an option's name as kOptions spells it before its argument
// (e.g. "--errors"), because OptionLines selects options by finding that name in the string.
const TCommandHelp kCommands[] = {
    {"show", "show FILE | show --clipboard",
     "Prints the table the package pastes from FILE (offered on the clipboard as the program\n"
     "that opened it would offer it), with each cell's type and the column layout; with\n"
     "--clipboard, the table on the desktop clipboard.",
     "--format NAME, --clipboard, --plain, --trace, --codepage N", "0 done, 1 an error, 2 a wrong command line"},
    {"convert", "convert IN OUT",
     "Reads IN, pastes it through the package's formats and copies it back; OUT is written from\n"
     "the clipboard in the format its extension names, through a temporary file and a rename.",
     "--format NAME, --plain, --trace, --codepage N", "0 done, 1 an error, 2 a wrong command line"},
    {"formats", "formats FILE | formats --clipboard",
     "Lists the clipboard formats FILE is offered in, the controller's incoming formats with the\n"
     "ones that accept it, its outgoing formats and what the clipboard offers after the copy;\n"
     "with --clipboard, the desktop clipboard's targets and what they map to.",
     "--format NAME, --clipboard, --plain, --trace, --codepage N", "0 done, 1 an error, 2 a wrong command line"},
    {"copy", "copy IN",
     "Puts IN's table on the desktop clipboard (X11, through DISPLAY) and serves it in the\n"
     "background until another program copies.",
     "--format NAME, --plain, --trace, --codepage N", "0 done, 1 an error (no display), 2 a wrong command line"},
    {"paste", "paste OUT",
     "Writes the table the package pastes from the desktop clipboard (X11) to OUT.",
     "--format NAME, --plain, --trace, --codepage N", "0 done, 1 an error (no display), 2 a wrong command line"},
    {"db-paste", "db-paste IN DB TABLE [--errors FILE]",
     "Pastes IN with a data-aware grid controller into TABLE of the database DB: a SQLite file,\n"
     "or a PostgreSQL server as a URI (postgresql://user@host/db) or a conninfo string\n"
     "(\"host=... dbname=...\"); TABLE may name its schema (sales.items). Columns matched by\n"
     "title, one row stored per pasted row, all in one transaction; rows the database refuses\n"
     "are kept apart and, with --errors, written to FILE with their reasons.",
     "--errors FILE, --lock-timeout MS, --format NAME, --plain, --trace, --codepage N",
     "0 every row stored, 3 some rows failed (the others stored), 1 an error, 2 a wrong command line"},
    {"db-copy", "db-copy DB TABLE OUT",
     "Copies every row of TABLE of the database DB (a SQLite file, or a PostgreSQL URI or\n"
     "conninfo string, as for db-paste), with the column titles, into OUT.",
     "--trace, --codepage N", "0 done, 1 an error, 2 a wrong command line"},
    {"help", "help [COMMAND]", "Prints this help, or the help of COMMAND.", "", "0 done, 2 an unknown COMMAND"},
};

struct TOptionHelp {
  const char* Name;
  const char* Text;
};

// OptionLines looks up the part of each Name before its first space. Matching is by substring, so
// an option whose name is a prefix of another's would be listed wherever the longer one is.
const TOptionHelp kOptions[] = {
    {"--format NAME",
     "the clipboard format to use: for convert the one OUT is read in when OUT can be made\n"
     "from it, else the one IN is offered in; for show and formats the one FILE is offered in\n"
     "(for paste and show --clipboard: the one read from the desktop)"},
    {"--clipboard", "show and formats: the desktop clipboard instead of a FILE"},
    {"--plain", "take text whole as one cell"},
    {"--errors FILE", "db-paste: write the rows that could not be stored, with the reason of\neach, to FILE"},
    {"--lock-timeout MS",
     "db-paste on a server: how long a row waits for another session's lock before it\n"
     "fails with the reason (default 10000)"},
    {"--trace", "print each step on stderr: formats offered, chosen, rendered"},
    {"--codepage N",
     "the ANSI code page of 8-bit text (1252, 28591, 65001; default the locale's: 65001\n"
     "under UTF-8, 28591 under ISO-8859-1, else 1252)"},
    {"--help, -h", "this help (kuvclip help COMMAND: one command's)"},
    {"--version", "the program's version"},
};

constexpr const char* kFileKinds =
    "files (by extension):\n"
    "  .txt .tsv       tab-separated UTF-8 text (offered as CF_UNICODETEXT, CF_TEXT)\n"
    "  .xls            a workbook (\"Biff8\" or \"Biff5\"; written as BIFF8)\n"
    "  .kuvcells       the package's private cells format (types and column layout)\n"
    "  .json           a typed table (money, dates, truth values)\n"
    "  .rtf            an RTF table (output only)\n"
    "  .html .htm      an HTML table, UTF-8 (offered as \"HTML Format\")\n";

constexpr const char* kExitCodes =
    "exit codes:\n"
    "  0  done (db-paste: every row stored)\n"
    "  1  a file, database or display could not be used (one line on stderr says why)\n"
    "  2  a wrong command line\n"
    "  3  db-paste: some rows could not be stored (the others were)\n";

// Text's words filled into lines of at most 80 columns, the first starting at column Indent
// (the caller has written what stands before it) and the others indented to it.
std::string Filled(const std::string& text, size_t indent) {
  // Words are split at spaces and newlines, so the tables' embedded newlines only separate words
  // and never force a break. Runs of separators give empty words, which are skipped.
  constexpr size_t kWidth = 80;
  std::string out;
  size_t column = indent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      const std::string word = text.substr(start, end - start);
      // A break only comes after a word already on the line, so a word wider than the room left
      // after the indent still gets a line of its own instead of looping. Example with indent 12:
      // the first word "Prints" is written with no leading space and moves the column to 18.
      if (column > indent && column + 1 + word.size() > kWidth) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
      } else if (column > indent) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
    }
    // After the last word, end is text.size(), so start goes past the end and the loop stops.
    start = end + 1;
  }
  return out;
}

std::string OptionLines(const char* only) {
  std::string out;
  const std::string wanted = only ? only : "";
  for (const TOptionHelp& o : kOptions) {
    std::string name = o.Name;
    // With only null every option is listed. Otherwise "--lock-timeout MS" is kept when
    // "--lock-timeout" occurs in the command's Options.
    if (only && wanted.find(name.substr(0, name.find(' '))) == std::string::npos) continue;
    std::string line = "  " + name;
    // Names are padded so their text starts at column 18; a name already that long gets a single
    // space instead.
    line.append(line.size() < 18 ? 18 - line.size() : 1, ' ');
    out += line + Filled(o.Text, 18) + "\n";
  }
  return out;
}

// The command's synopsis lines (one per form, "a | b" giving two), the first after Lead and
// the others under it.
std::string SynopsisLines(const TCommandHelp& c, const std::string& lead) {
  std::string out;
  const std::string synopsis = c.Synopsis;
  std::string prefix = lead;
  for (size_t start = 0; start < synopsis.size();) {
    // find gives npos for the last form; min turns that into the end of the synopsis.
    const size_t bar = std::min(synopsis.find(" | ", start), synopsis.size());
    out += prefix + "kuvclip [options] " + synopsis.substr(start, bar - start) + "\n";
    // Later forms are aligned under the first by seven spaces, the width of "usage: ". "show FILE
    // | show --clipboard" gives "usage: kuvclip [options] show FILE", then "       kuvclip
    // [options] show --clipboard".
    prefix.assign(std::string("usage: ").size(), ' ');
    // Skips the three characters of " | "; after the last form start passes the end and ends the
    // loop.
    start = bar + 3;
  }
  return out;
}

// d[i][j] is the distance between the first i letters of a and the first j of b. The swap step
// makes "fromat" one edit from "format" rather than two.
size_t EditDistance(const std::string& a, const std::string& b) {
  // Optimal string alignment: a swap of two neighbours counts as one edit.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string UsageSynopsis() {
  std::string out;
  // out is empty only before the first command, so only the first line carries "usage: " and the
  // rest are indented to match.
  for (const TCommandHelp& c : kCommands) out += SynopsisLines(c, out.empty() ? "usage: " : "       ");
  return out;
}

std::string UsageHelp() {
  std::string out = "kuvclip runs tables from files through the package's clipboard formats: another\n"
                    "program offers the file on the clipboard, a generic controller pastes it and\n"
                    "copies it back, and the result is read from the clipboard as any program would.\n\n";
  out += UsageSynopsis();
  out += "\ncommands:\n";
  for (const TCommandHelp& c : kCommands) {
    std::string line = std::string("  ") + c.Name;
    line.append(line.size() < 12 ? 12 - line.size() : 1, ' ');
    std::string description = c.Description;
    // The summary is the description up to and including its first '.', wrapped at column 12 where
    // the padded command name ends.
    out += line + Filled(description.substr(0, description.find('.') + 1), 12) + "\n";
  }
  out += "\noptions:\n" + OptionLines(nullptr);
  out += std::string("\n") + kFileKinds;
  out += std::string("\n") + kExitCodes;
  out += "\nkuvclip help COMMAND tells more about one command.\n";
  return out;
}

std::string CommandHelp(const std::string& command) {
  for (const TCommandHelp& c : kCommands) {
    if (command != c.Name) continue;
    std::string out = SynopsisLines(c, "usage: ");
    out += "\n" + Filled(c.Description, 0) + "\n";
    // A command with an empty Options string ("help") gets no options section.
    if (*c.Options) out += "\noptions:\n" + OptionLines(c.Options);
    out += "\nexit codes: " + Filled(c.ExitCodes, 12) + "\n";
    return out;
  }
  // An empty result tells the caller that the name is not a command.
  return "";
}

const std::vector<std::string>& CommandNames() {
  // Built from kCommands once, on first use, through a function-local static, which C++
  // initialises once even under concurrent calls.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const TCommandHelp& c : kCommands) v.push_back(c.Name);
    return v;
  }();
  return names;
}

const std::vector<std::string>& OptionNames() {
  // Kept apart from kOptions: names only, without argument words and without "-h".
  static const std::vector<std::string> names = {"--format",    "--clipboard", "--plain", "--errors", "--lock-timeout",
                                                 "--trace",     "--codepage",  "--help",  "--version"};
  return names;
}

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  // npos serves as infinity. Because the test is a strict "<", a tie keeps the earlier candidate,
  // and with no candidates best stays "" and the result is "".
  size_t bestDistance = std::string::npos;
  for (const std::string& candidate : candidates) {
    size_t distance = EditDistance(word, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Near enough: a third of the name's letters (at least one, at most three) wrong.
  const size_t letters = std::max(word.size(), best.size());
  // Examples: "fromat" against "format" has 6 letters, allowing 2, and distance 1 returns
  // "format"; "cpy" against "copy" has 4 letters, allowing 1, and returns "copy". Names of 12
  // letters or more allow 3.
  const size_t allowed = std::clamp<size_t>(letters / 3, 1, 3);
  return bestDistance <= allowed ? best : "";
}

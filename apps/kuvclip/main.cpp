// kuvclip: runs tables from files through the package's own machinery: another program
// offers the file on the clipboard, a generic controller pastes it through its formats and
// copies it back, and the result is read from the clipboard as any program would.
//
//   kuvclip show FILE             the table the package reads from FILE
//   kuvclip convert IN OUT        IN read, OUT written in the format its extension names
//   kuvclip formats FILE          the formats offered, accepted and offered back
//   kuvclip copy IN               IN's table on the desktop clipboard (desktop_commands.h)
//   kuvclip paste OUT             the desktop clipboard's table written to OUT
//   kuvclip show|formats --clipboard   the same questions about the desktop clipboard
//   kuvclip db-paste IN DB TABLE  IN pasted into TABLE of the database DB (a SQLite file, or
//                                 a postgresql:// URI or conninfo string)
//   kuvclip db-copy DB TABLE OUT  every row of TABLE copied into OUT
//   kuvclip help [COMMAND]        what it can do (usage.h), also --help and --version
//
// Exit codes: 0 done (every row stored), 1 a file or database could not be used, 2 a wrong
// command line, 3 some rows could not be stored (db-paste).
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "clip_error.h"
#include "clip_files.h"
#include "desktop_commands.h"
#include "db_commands.h"
#include "pipeline.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "table_print.h"
#include "text_values.h"
#include "usage.h"

namespace {

struct TUsageError {
  std::string Message;
};

struct TCommandLine {
  std::string Command;
  std::vector<std::string> Files;
  std::string Format;
  std::string Errors;
  bool Plain = false;
  bool Trace = false;
  bool Clipboard = false;
  bool Help = false;
  bool Version = false;
  int CodePage = 0;  // 0: from the locale
  int LockTimeout = -1;  // milliseconds; -1: the dataset's default
};

TUsageError UnknownCommand(const std::string& command) {
  std::string nearest = NearestName(command, CommandNames());
  std::string list;
  for (const std::string& name : CommandNames()) list += (list.empty() ? "" : ", ") + name;
  return {"unknown command \"" + command + "\" " +
          (nearest.empty() ? "(" + list + ")" : "(did you mean \"" + nearest + "\"?)")};
}

TCommandLine ParseCommandLine(int argc, char** argv) {
  TCommandLine cl;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const std::string& name) {
      if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0)
        return arg.substr(name.size() + 1);
      if (i + 1 >= argc) throw TUsageError{name + " needs a value"};
      return std::string(argv[++i]);
    };
    auto is = [&](const std::string& name) {
      return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
    };
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      cl.Help = true;
    } else if (!optionsEnded && arg == "--version") {
      cl.Version = true;
    } else if (!optionsEnded && arg == "--clipboard") {
      cl.Clipboard = true;
    } else if (!optionsEnded && arg == "--plain") {
      cl.Plain = true;
    } else if (!optionsEnded && arg == "--trace") {
      cl.Trace = true;
    } else if (!optionsEnded && is("--format")) {
      cl.Format = value("--format");
      if (cl.Format.empty()) throw TUsageError{"--format needs a format name"};
    } else if (!optionsEnded && is("--errors")) {
      cl.Errors = value("--errors");
      if (cl.Errors.empty()) throw TUsageError{"--errors needs a file name"};
    } else if (!optionsEnded && is("--lock-timeout")) {
      std::string v = value("--lock-timeout");
      size_t used = 0;
      try {
        cl.LockTimeout = std::stoi(v, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != v.size() || used == 0 || cl.LockTimeout < 0)
        throw TUsageError{"--lock-timeout needs milliseconds, not \"" + v + "\""};
    } else if (!optionsEnded && is("--codepage")) {
      std::string v = value("--codepage");
      size_t used = 0;
      try {
        cl.CodePage = std::stoi(v, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != v.size() || used == 0) throw TUsageError{"--codepage needs a number, not \"" + v + "\""};
      if (cl.CodePage == 0 || !IsValidCodePage(static_cast<UINT>(cl.CodePage)))
        throw TUsageError{"code page " + v + " is not supported (1252, 28591 or 65001)"};
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::string name = arg.substr(0, arg.find('='));
      std::string nearest = NearestName(name, OptionNames());
      throw TUsageError{"unknown option " + name + (nearest.empty() ? "" : " (did you mean " + nearest + "?)")};
    } else if (cl.Command.empty()) {
      cl.Command = arg;
    } else {
      cl.Files.push_back(arg);
    }
  }
  if (cl.Help || cl.Version) return cl;
  if (cl.Command.empty()) throw TUsageError{"no command"};
  if (cl.Command == "help") {
    if (cl.Files.size() > 1) throw TUsageError{"help takes one COMMAND"};
    if (!cl.Files.empty() && CommandHelp(cl.Files[0]).empty()) throw UnknownCommand(cl.Files[0]);
    cl.Help = true;
    return cl;
  }
  const bool fileCommand = cl.Command == "show" || cl.Command == "formats";
  const bool db = cl.Command == "db-paste" || cl.Command == "db-copy";
  size_t wanted = db                                                             ? 3
                  : cl.Command == "convert"                                      ? 2
                  : fileCommand || cl.Command == "copy" || cl.Command == "paste" ? 1
                                                                                 : 0;
  if (wanted == 0) throw UnknownCommand(cl.Command);
  if (cl.Clipboard && !fileCommand) throw TUsageError{"--clipboard goes with show and formats"};
  if (cl.Clipboard) wanted = 0;
  if (cl.Files.size() != wanted)
    throw TUsageError{cl.Command + " needs " +
                      (cl.Command == "db-paste"  ? "IN, DB and TABLE"
                       : cl.Command == "db-copy" ? "DB, TABLE and OUT"
                       : wanted == 2             ? "IN and OUT"
                       : wanted == 0             ? "no FILE with --clipboard"
                       : cl.Command == "copy"    ? "one IN"
                       : cl.Command == "paste"   ? "one OUT"
                                                 : "one FILE")};
  if (!cl.Errors.empty() && cl.Command != "db-paste") throw TUsageError{"--errors belongs to db-paste"};
  if (cl.LockTimeout >= 0 && cl.Command != "db-paste") throw TUsageError{"--lock-timeout belongs to db-paste"};
  return cl;
}

// 8-bit text is in the page of the locale (UTF-8 under a UTF-8 locale, so that no character
// is lost between files), as every program on the platform gets it, unless --codepage says.
void ChooseCodePage(const TCommandLine& cl) {
  if (cl.CodePage) SetACP(static_cast<UINT>(cl.CodePage));
}

void WarnLost(const std::string& file, bool lost) {
  if (lost)
    std::cerr << "kuvclip: warning: " << file << ": characters outside code page " << GetACP()
              << " became '?' (use a UTF-8 locale or --codepage 65001)\n";
}

// An error message as one line: names read from a damaged file may hold any byte, so
// control characters are shown as escapes and an endless message is cut.
std::string OneLine(const std::string& message) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (char ch : message) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
    if (out.size() >= 400) {
      out += "...";
      break;
    }
  }
  return out;
}

TPipelineOptions PipelineOptions(const TCommandLine& cl) {
  TPipelineOptions options;
  options.PlainText = cl.Plain;
  if (cl.Trace) options.Trace = [](const std::string& line) { std::cerr << "trace: " << line << "\n"; };
  return options;
}

int Show(const TCommandLine& cl) {
  const std::string& file = cl.Files[0];
  TClipFileKind kind = FileKindOf(file);
  bool lost = false;
  std::vector<TClipOffer> offers = OfferForFile(file, kind, {cl.Format}, &lost);
  WarnLost(file, lost);
  TClipPipeline pipeline(PipelineOptions(cl));
  pipeline.OfferOnClipboard(offers);
  ComPtr<IkuvCells> cells = pipeline.Paste(file);
  std::cout << PrintTable(file, cells);
  return 0;
}

int Convert(const TCommandLine& cl) {
  const std::string& in = cl.Files[0];
  const std::string& out = cl.Files[1];
  TClipFileKind inKind = FileKindOf(in);
  TClipFileKind outKind = FileKindOf(out);
  // --format names OUT's format when OUT can be made from it, IN's otherwise.
  std::string outFormat = OutputFormatFor(out, outKind, "");
  TOfferOptions inOptions;
  if (!cl.Format.empty()) {
    bool forOut = false;
    for (const std::string& f : OutputFormatsFor(outKind))
      if (ClipboardFormatOf(f) == ClipboardFormatOf(cl.Format)) forOut = true;
    if (forOut)
      outFormat = OutputFormatFor(out, outKind, cl.Format);
    else
      inOptions.Format = cl.Format;
  }
  // Under the UTF-8 page the 8-bit text is UTF-8 already: the file's bytes are the same as
  // through UTF-16, without rendering the text twice its size and converting it twice. So
  // text is read in and written from CF_TEXT there, unless --format says otherwise.
  if (outKind == fkText && cl.Format.empty() && GetACP() == CP_UTF8) outFormat = "CF_TEXT";
  if (inKind == fkText && inOptions.Format.empty() && GetACP() == CP_UTF8) inOptions.Format = "CF_TEXT";
  bool lost = false;
  std::vector<TClipOffer> offers = OfferForFile(in, inKind, inOptions, &lost);
  WarnLost(in, lost);
  TClipPipeline pipeline(PipelineOptions(cl));
  pipeline.OfferOnClipboard(offers);
  // The clipboard holds the blocks now: they go when the copy replaces them.
  offers.clear();
  ComPtr<IkuvCells> cells = pipeline.Paste(in);
  const bool spreadsheet = outFormat == "Biff8";
  // A workbook made from text holds what a spreadsheet program reads from it: typed values.
  if (spreadsheet && inKind == fkText && !cl.Plain) cells = TypeTextColumns(cells);
  if (spreadsheet) CheckSpreadsheetCanHold(cells, out);
  // The pasted table is not needed after: the workbook's table takes its values.
  pipeline.Copy(cells, spreadsheet, true);
  std::unique_ptr<TClipboardData> data = pipeline.ReadClipboard(outFormat, out);
  WriteFileFromClipboard(out, outKind, outFormat, data->Data(), data->Size());
  return 0;
}

int Formats(const TCommandLine& cl) {
  const std::string& file = cl.Files[0];
  TClipFileKind kind = FileKindOf(file);
  bool lost = false;
  std::vector<TClipOffer> offers = OfferForFile(file, kind, {cl.Format}, &lost);
  WarnLost(file, lost);
  TClipPipeline pipeline(PipelineOptions(cl));
  pipeline.OfferOnClipboard(offers);
  std::string text = "offered for " + file + ":\n";
  for (const TClipOffer& o : offers) text += "  " + o.FormatName + "\n";
  text += "incoming formats of the controller, in priority order:\n";
  bool chosen = false;
  int n = 0;
  auto row = [](int index, const TListedFormat& f) {
    std::string line = "  " + std::to_string(index) + (index < 10 ? "   " : "  ") + f.ClassName;
    line.append(f.ClassName.size() < 26 ? 26 - f.ClassName.size() : 1, ' ');
    line += f.FormatName.empty() ? "(not part of kuvclip)" : f.FormatName;
    return line;
  };
  for (const TListedFormat& f : pipeline.IncomingFormats()) {
    std::string line = row(++n, f);
    if (f.Accepts) {
      line.append(line.size() < 52 ? 52 - line.size() : 1, ' ');
      line += chosen ? "accepts" : "accepts, chosen";
      chosen = true;
    }
    text += line + "\n";
  }
  if (!chosen) {
    std::cout << text;
    throw EClipError(file, "no incoming format of the controller accepts its data");
  }
  ComPtr<IkuvCells> cells = pipeline.Paste(file);
  text += "outgoing formats of the controller, in priority order:\n";
  n = 0;
  for (const TListedFormat& f : pipeline.OutgoingFormats()) text += row(++n, f) + "\n";
  pipeline.Copy(cells, false);
  text += "offered on the clipboard after copying the result:\n";
  for (const std::string& name : pipeline.ClipboardFormats()) text += "  " + name + "\n";
  std::cout << text;
  return 0;
}

int DbPasteCommand(const TCommandLine& cl) {
  TDbPasteResult r =
      DbPaste(cl.Files[0], {cl.Format}, cl.Files[1], cl.Files[2], cl.Errors, cl.LockTimeout, PipelineOptions(cl));
  std::cout << r.Stored << (r.Stored == 1 ? " row" : " rows") << " stored, " << r.Failed
            << (r.Failed == 1 ? " row" : " rows") << " failed";
  if (r.Failed && !cl.Errors.empty()) std::cout << " (written to " << cl.Errors << ")";
  std::cout << "\n";
  return r.Failed ? 3 : 0;
}

int DbCopyCommand(const TCommandLine& cl) {
  int rows = DbCopy(cl.Files[0], cl.Files[1], cl.Files[2], PipelineOptions(cl));
  std::cout << rows << (rows == 1 ? " row" : " rows") << " copied to " << cl.Files[2] << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  try {
    cl = ParseCommandLine(argc, argv);
  } catch (const TUsageError& e) {
    std::cerr << "kuvclip: " << e.Message << "\n"
              << UsageSynopsis() << "kuvclip --help lists the commands, options, file kinds and exit codes\n";
    return 2;
  }
  if (cl.Version) {
    std::cout << "kuvclip " << KUVCLIP_VERSION << "\n";
    return 0;
  }
  if (cl.Help) {
    // kuvclip help COMMAND, or kuvclip COMMAND --help: that command's help.
    const std::string topic = cl.Command != "help" ? cl.Command : cl.Files.empty() ? "" : cl.Files[0];
    const std::string text = topic.empty() ? "" : CommandHelp(topic);
    std::cout << (text.empty() ? UsageHelp() : text);
    return 0;
  }
  try {
    ChooseCodePage(cl);
    if (cl.Clipboard || cl.Command == "copy" || cl.Command == "paste") {
      TDesktopCommand command{cl.Files.empty() ? std::string() : cl.Files[0], cl.Format, PipelineOptions(cl)};
      if (cl.Command == "copy") return DesktopCopy(command);
      if (cl.Command == "paste") return DesktopPaste(command);
      if (cl.Command == "show") return DesktopShow(command);
      return DesktopFormats(command);
    }
    if (cl.Command == "show") return Show(cl);
    if (cl.Command == "convert") return Convert(cl);
    if (cl.Command == "db-paste") return DbPasteCommand(cl);
    if (cl.Command == "db-copy") return DbCopyCommand(cl);
    return Formats(cl);
  } catch (const EClipError& e) {
    std::cerr << "kuvclip: " << OneLine(e.what()) << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "kuvclip: out of memory\n";
  } catch (const Exception& e) {
    std::cerr << "kuvclip: " << e.ClassName() << ": " << OneLine(e.Message()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "kuvclip: " << OneLine(e.what()) << "\n";
  } catch (...) {
    std::cerr << "kuvclip: unexpected error\n";
  }
  return 1;
}

#include "desktop_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "clip_error.h"
#include "clip_files.h"
#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "ole/desktop_clipboard.h"
#include "ole/desktop_formats.h"
#include "rtl/codepage.h"
#include "table_print.h"
#include "text_values.h"
#include "vcl/forms.h"

namespace {

const char kSource[] = "desktop clipboard";

void Connect() {
  std::string error;
  if (!ConnectDesktopClipboard(nullptr, &error)) throw EClipError(kSource, error);
}

// An error of the package's paste. When the bridge saw something go wrong (the other
// program stopped in the middle of a transfer, say), that is the cause and comes first; what
// the formats then made of the nothing they got follows.
[[noreturn]] void RethrowWithBridgeError(const EClipError& e) {
  std::string bridge = DesktopClipboardError();
  if (bridge.empty()) throw e;
  std::string after = e.what();
  const std::string prefix = std::string(kSource) + ": ";
  if (after.compare(0, prefix.size(), prefix) == 0) after.erase(0, prefix.size());
  throw EClipError(kSource, bridge + " (then: " + after + ")");
}

ComPtr<IDataObject> DesktopData() {
  ComPtr<IDataObject> data;
  if (FAILED(OleGetClipboard(data.Put()))) throw EClipError(kSource, DesktopClipboardError());
  if (!data) throw EClipError(kSource, "is empty");
  return data;
}

// The table the package pastes from the desktop clipboard: directly from the other program's
// data object, or with --format from that one format alone.
ComPtr<IkuvCells> PasteFromDesktop(TClipPipeline& pipeline, const std::string& format) {
  Connect();
  ComPtr<IDataObject> data = DesktopData();
  ComPtr<IkuvCells> cells;
  if (format.empty()) {
    try {
      cells = pipeline.Paste(kSource);
    } catch (const EClipError& e) {
      RethrowWithBridgeError(e);
    }
  } else {
    CLIPFORMAT cf = ClipboardFormatOf(format);
    FORMATETC fe = MakeFormatEtc(cf, TYMED_HGLOBAL);
    STGMEDIUM medium;
    HRESULT hr = data->GetData(&fe, &medium);
    if (FAILED(hr)) {
      std::string why = DesktopClipboardError();
      throw EClipError(kSource, "does not give " + format + ": " + (why.empty() ? SysErrorMessage(hr) : why));
    }
    TSharedBlock block;
    {
      TClipboardData got(medium);
      if (FAILED(got.Result())) throw EClipError(kSource, "cannot read " + format);
      block = ShareBlock(GlobalAllocCopy(got.Data(), got.Size()), kSource);
    }
    data = nullptr;
    DisconnectDesktopClipboard();
    pipeline.OfferOnClipboard({TClipOffer{format, block}});
    cells = pipeline.Paste(std::string(kSource) + " (" + format + ")");
  }
  // The rest happens inside the process, as `convert` does it.
  data = nullptr;
  OleSetClipboard(nullptr);
  DisconnectDesktopClipboard();
  return cells;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

int DesktopCopy(const TDesktopCommand& command) {
  const std::string& in = command.File;
  bool lost = false;
  std::vector<TClipOffer> offers = OfferForFile(in, FileKindOf(in), {command.Format}, &lost);
  if (lost)
    std::cerr << "kuvclip: warning: " << in << ": characters outside code page " << GetACP()
              << " became '?' (use a UTF-8 locale or --codepage 65001)\n";
  TClipPipeline pipeline(command.Options);
  pipeline.OfferOnClipboard(offers);
  ComPtr<IkuvCells> cells = pipeline.Paste(in);
  // As `convert` writes a workbook of a text file: its numbers, money and dates typed.
  if (FileKindOf(in) == fkText && !command.Options.PlainText) cells = TypeTextColumns(cells);
  // The file's own offer stays inside the process; the desktop gets the package's copy.
  OleSetClipboard(nullptr);
  Connect();
  bool spreadsheet = true;
  try {
    CheckSpreadsheetCanHold(cells, in);
  } catch (const EClipError&) {
    spreadsheet = false;
  }
  pipeline.Copy(cells, spreadsheet);
  if (!DesktopClipboardOwned()) throw EClipError(kSource, "cannot be taken: " + DesktopClipboardError());

  // As xclip does: the program goes on in the background and answers other programs until
  // one of them takes the clipboard; the command itself returns at once.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) throw EClipError(kSource, "cannot serve the clipboard in the background");
  if (pid > 0) {
    if (command.Options.Trace)
      command.Options.Trace("serving the desktop clipboard in the background as process " + std::to_string(pid));
    std::fflush(stderr);
    _exit(0);
  }
  setsid();
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  while (DesktopClipboardConnected() && DesktopClipboardOwned()) Application->HandleMessage();
  return 0;
}

int DesktopPaste(const TDesktopCommand& command) {
  const std::string& out = command.File;
  TClipFileKind outKind = FileKindOf(out);
  std::string outFormat = OutputFormatFor(out, outKind, "");
  TClipPipeline pipeline(command.Options);
  ComPtr<IkuvCells> cells = PasteFromDesktop(pipeline, command.Format);
  const bool spreadsheet = outFormat == "Biff8";
  if (spreadsheet) CheckSpreadsheetCanHold(cells, out);
  pipeline.Copy(cells, spreadsheet);
  std::unique_ptr<TClipboardData> got = pipeline.ReadClipboard(outFormat, out);
  WriteFileFromClipboard(out, outKind, outFormat, got->Data(), got->Size());
  return 0;
}

int DesktopShow(const TDesktopCommand& command) {
  TClipPipeline pipeline(command.Options);
  ComPtr<IkuvCells> cells = PasteFromDesktop(pipeline, command.Format);
  std::cout << PrintTable(kSource, cells);
  return 0;
}

int DesktopFormats(const TDesktopCommand& command) {
  TClipPipeline pipeline(command.Options);
  Connect();
  ComPtr<IDataObject> data = DesktopData();
  std::vector<std::string> targets;
  if (!DesktopClipboardTargets(targets)) throw EClipError(kSource, DesktopClipboardError());
  std::string text = "offered on the desktop clipboard:\n";
  for (const std::string& t : targets) {
    std::vector<std::string> names;
    for (CLIPFORMAT f : ClipboardFormatsForTarget(t)) names.push_back(ClipboardFormatName(f));
    text += "  " + t + (names.empty() ? "" : "  ->  " + Join(names)) + "\n";
  }
  text += "incoming formats of the controller, in priority order:\n";
  bool chosen = false;
  int n = 0;
  for (const TListedFormat& f : pipeline.IncomingFormats()) {
    ++n;
    std::string line = "  " + std::to_string(n) + (n < 10 ? "   " : "  ") + f.ClassName;
    line.append(f.ClassName.size() < 26 ? 26 - f.ClassName.size() : 1, ' ');
    line += f.FormatName.empty() ? "(not part of kuvclip)" : f.FormatName;
    if (f.Accepts) {
      line.append(line.size() < 52 ? 52 - line.size() : 1, ' ');
      line += chosen ? "accepts" : "accepts, chosen";
      chosen = true;
    }
    text += line + "\n";
  }
  text += "kuvclip copy offers the outgoing formats as:\n";
  for (const TListedFormat& f : pipeline.OutgoingFormats()) {
    if (f.FormatName.empty()) continue;
    text += "  " + f.FormatName + "  ->  " + Join(DesktopTargetsFor(ClipboardFormatOf(f.FormatName))) + "\n";
  }
  data = nullptr;
  DisconnectDesktopClipboard();
  std::cout << text;
  return 0;
}

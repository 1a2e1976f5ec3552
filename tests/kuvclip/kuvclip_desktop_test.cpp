// kuvclip on the desktop clipboard of a private Xvfb display, with xclip and LibreOffice Calc
// as the other programs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/desktop_peers.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

const std::string kKuvclip = std::string(KUV_BUILD_DIR) + "/apps/kuvclip/kuvclip";
const std::string kSourceDir = std::string(KUV_TEST_DATA_DIR) + "/../..";
const std::string kPrices = kSourceDir + "/examples/prices.json";

// The process id that `kuvclip --trace copy` reports for its background part.
pid_t ServingProcess(const std::string& trace) {
  const std::string marker = "in the background as process ";
  size_t at = trace.find(marker);
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(trace.substr(at + marker.size())));
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

// The cells calc_clipboard.py paste prints, by address: address, type, string, value and
// number format flags.
std::map<std::string, std::vector<std::string>> CalcCells(const std::string& output) {
  std::map<std::string, std::vector<std::string>> cells;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    if (fields.size() == 5) cells[fields[0]] = fields;
  }
  return cells;
}

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

class KuvclipDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb = new TXvfb; }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(xvfb->Ok()) << xvfb->Error();
    setenv("DISPLAY", xvfb->Display().c_str(), 1);
  }

  ProgramResult Kuvclip(std::vector<std::string> args) {
    args.insert(args.begin(), {"--codepage", "65001"});
    return RunProgram(kKuvclip, args);
  }
  ProgramResult Xclip(std::vector<std::string> args) {
    args.insert(args.begin(), {"-selection", "clipboard"});
    return RunProgramServing("xclip", args, [] {});
  }
  // xclip serving Bytes under Target, once it owns the clipboard.
  std::unique_ptr<TBackgroundProgram> Offer(const std::string& target, const std::string& bytes) {
    std::string file = dir / "offer";
    EXPECT_TRUE(WriteWholeFile(file, bytes));
    auto xclip = std::make_unique<TBackgroundProgram>(
        "xclip", std::vector<std::string>{"-quiet", "-selection", "clipboard", "-t", target, "-i", file});
    EXPECT_TRUE(xclip->Started()) << "cannot start xclip (is the package xclip installed?)";
    EXPECT_TRUE(WaitUntil([&] { return Xclip({"-o", "-t", target}).Output == bytes; }))
        << "xclip did not take the clipboard";
    return xclip;
  }

  static TXvfb* xvfb;
  TempFolder dir;
};

TXvfb* KuvclipDesktopTest::xvfb = nullptr;

TEST_F(KuvclipDesktopTest, WithoutADisplayTheClipboardCommandsSaySoInOneLine) {
  unsetenv("DISPLAY");
  const std::vector<std::vector<std::string>> commands = {
      {"copy", kPrices}, {"paste", dir / "out.json"}, {"show", "--clipboard"}, {"formats", "--clipboard"}};
  for (const auto& command : commands) {
    ProgramResult r = Kuvclip(command);
    EXPECT_EQ(r.ExitCode, 1) << command[0];
    EXPECT_EQ(r.Errors, "kuvclip: desktop clipboard: no display (DISPLAY is not set)\n") << command[0];
    EXPECT_EQ(r.Output, "") << command[0];
  }
  EXPECT_FALSE(ReadWholeFile(dir / "out.json").size()) << "nothing is written";
  EXPECT_EQ(Kuvclip({"copy"}).ExitCode, 2);
  EXPECT_EQ(Kuvclip({"convert", "--clipboard", kPrices, dir / "x.json"}).ExitCode, 2);
}

TEST_F(KuvclipDesktopTest, CopyServesInTheBackgroundUntilAnotherProgramCopies) {
  ProgramResult copy = Kuvclip({"--trace", "copy", kPrices});
  ASSERT_EQ(copy.ExitCode, 0) << copy.Errors;
  pid_t serving = ServingProcess(copy.Errors);
  ASSERT_GT(serving, 0) << copy.Errors;

  ProgramResult targets = Xclip({"-o", "-t", "TARGETS"});
  for (const char* t : {"application/x-openoffice-biff-8;windows_formatname=\"Biff8\"", "text/rtf", "UTF8_STRING",
                        "application/x-kuvamo;windows_formatname=\"KuvCells\""})
    EXPECT_NE(targets.Output.find(std::string(t) + "\n"), std::string::npos) << t << " in\n" << targets.Output;
  ProgramResult text = Xclip({"-o", "-t", "UTF8_STRING"});
  EXPECT_NE(text.Output.find("Matcha (\xE6\x8A\xB9\xE8\x8C\xB6) 30 g\ttin\t"), std::string::npos) << text.Output;

  // A second program of the package reads the private cells format: types and layout stay.
  ProgramResult show = Kuvclip({"show", "--clipboard"});
  ASSERT_EQ(show.ExitCode, 0) << show.Errors;
  EXPECT_NE(show.Output.find("property CompName = kuvInCells\n"), std::string::npos) << show.Output;
  EXPECT_NE(show.Output.find("column 3: title \"Price\", width 64, right\n"), std::string::npos) << show.Output;
  EXPECT_NE(show.Output.find("4.20 (money)"), std::string::npos) << show.Output;

  ASSERT_TRUE(ProcessAlive(serving));
  auto xclip = Offer("UTF8_STRING", "taken over");
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(serving); })) << "kuvclip kept running after losing the clipboard";
}

TEST_F(KuvclipDesktopTest, PasteWritesWhatAnotherProgramOffers) {
  auto xclip = Offer("UTF8_STRING", "Item\tPrice\nTea \xE2\x82\xAC\t4.20\n");
  ProgramResult paste = Kuvclip({"paste", dir / "out.json"});
  ASSERT_EQ(paste.ExitCode, 0) << paste.Errors;
  EXPECT_EQ(ReadWholeFile(dir / "out.json"),
            "{\n  \"rows\": [\n    [\"Item\", \"Price\"],\n    [\"Tea \xE2\x82\xAC\", \"4.20\"]\n  ]\n}\n");

  ProgramResult formats = Kuvclip({"--codepage", "1252", "formats", "--clipboard"});
  ASSERT_EQ(formats.ExitCode, 0) << formats.Errors;
  EXPECT_NE(formats.Output.find("  UTF8_STRING  ->  CF_UNICODETEXT, CF_TEXT\n"), std::string::npos) << formats.Output;
  EXPECT_NE(formats.Output.find("TkuvInUnicodeText         CF_UNICODETEXT      accepts, chosen\n"), std::string::npos)
      << formats.Output;

  // --format names the format read from the desktop; one the owner lacks is an error.
  ProgramResult chosen = Kuvclip({"paste", "--format", "CF_TEXT", dir / "out.tsv"});
  ASSERT_EQ(chosen.ExitCode, 0) << chosen.Errors;
  EXPECT_EQ(ReadWholeFile(dir / "out.tsv"), "Item\tPrice\r\nTea \xE2\x82\xAC\t4.20\r\n");
  ProgramResult missing = Kuvclip({"paste", "--format", "Biff8", dir / "none.json"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Errors.rfind("kuvclip: desktop clipboard: does not give Biff8: ", 0), 0u) << missing.Errors;
}

// Another program offering HTML beside its text: a table in the HTML is pasted from there
// (spreadsheet programs type their cells only there); HTML without a table gives way to the
// text; an owner that stops in the middle of a transfer is named as the cause.
TEST_F(KuvclipDesktopTest, HtmlTablesGoAheadOfTextAndTextWhenThereIsNone) {
  struct Case {
    const char* name;
    std::string html;
    const char* json;
  } cases[] = {
      {"a typed table",
       "<table><tr><td>Tea</td><td sdval=\"4.2\" sdnum=\"1033;0;[$$-409]#,##0.00\">$4.20</td>"
       "<td sdval=\"0\" sdnum=\"1033;\">#N/A</td></tr></table>",
       "{\n  \"rows\": [\n    [\"Tea\", {\"money\": \"4.20\"}, \"#N/A\"]\n  ]\n}\n"},
      {"a paragraph", "<p>Tea <b>and</b> cake</p>",
       "{\n  \"rows\": [\n    [\"plain\", \"text\"],\n    [\"second\", \"line\"]\n  ]\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TX11Owner owner(xvfb->Display());
    ASSERT_TRUE(owner.Ok());
    owner.On("TARGETS", {TX11Owner::aAnswer, "ATOM", 32, owner.AtomList({"TARGETS", "UTF8_STRING", "text/html"})});
    owner.On("UTF8_STRING", {TX11Owner::aAnswer, "UTF8_STRING", 8, "plain\ttext\nsecond\tline\n"});
    owner.On("text/html", {TX11Owner::aAnswer, "text/html", 8, c.html});
    owner.Start();
    ProgramResult paste = Kuvclip({"paste", dir / "out.json"});
    ASSERT_EQ(paste.ExitCode, 0) << paste.Errors;
    EXPECT_EQ(ReadWholeFile(dir / "out.json"), c.json);
  }
  TX11Owner owner(xvfb->Display());
  ASSERT_TRUE(owner.Ok());
  owner.On("TARGETS", {TX11Owner::aAnswer, "ATOM", 32, owner.AtomList({"TARGETS", "UTF8_STRING", "text/html"})});
  owner.On("text/html", {TX11Owner::aIncrThenVanish, "", 8, ""});
  owner.Start();
  ProgramResult paste = Kuvclip({"paste", dir / "none.json"});
  EXPECT_EQ(paste.ExitCode, 1);
  EXPECT_EQ(paste.Errors.rfind("kuvclip: desktop clipboard: the clipboard changed during the transfer (then: ", 0), 0u)
      << paste.Errors;
}

// LibreOffice Calc on the same display, driven through its Python bridge.
TEST_F(KuvclipDesktopTest, LibreOfficeCalcExchangesTablesWithThePackage) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string script = std::string(KUV_TEST_DATA_DIR) + "/../kuvclip/calc_clipboard.py";
  const std::string profile = "file://" + (dir / "profile");
  TBackgroundProgram calc("soffice", {"--calc", "--norestore", "--nologo", "--nodefault",
                                      "--accept=socket,host=127.0.0.1,port=" + std::to_string(port) + ";urp;",
                                      "-env:UserInstallation=" + profile});
  ASSERT_TRUE(calc.Started()) << "cannot start soffice (is the package libreoffice-calc installed?)";
  // The bridge's Python process now and then dies of a signal while Calc is still coming up;
  // that is the peer's own fault, so such a run is made again (twice at most).
  auto python = [&](const std::string& command) {
    ProgramResult r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = RunProgram("/usr/bin/python3", {script, std::to_string(port), command});
      if (r.ExitCode != -1) break;
    }
    return r;
  };

  // Cells copied in Calc are pasted by the package with their values.
  ProgramResult copied = python("copy");
  ASSERT_EQ(copied.ExitCode, 0) << "Calc did not copy: " << copied.Errors;
  ProgramResult show = Kuvclip({"show", "--clipboard"});
  ASSERT_EQ(show.ExitCode, 0) << show.Errors;
  // Through Calc's HTML, which carries each cell's type, ahead of its text.
  EXPECT_NE(show.Output.find("TkuvColumnarCells, 3 columns x 3 rows\nproperty CompName = kuvInHtml\n"),
            std::string::npos)
      << show.Output;
  EXPECT_NE(show.Output.find("2  Green tea  4.25 (double)  12 (integer)\n3  Caf\xC3\xA9       18.9 (double)  -3 (integer)\n"),
            std::string::npos)
      << show.Output;

  // A table copied by the package is pasted by Calc with numbers, dates and money typed.
  ProgramResult copy = Kuvclip({"copy", kPrices});
  ASSERT_EQ(copy.ExitCode, 0) << copy.Errors;
  ProgramResult pasted = python("paste");
  ASSERT_EQ(pasted.ExitCode, 0) << "Calc did not paste: " << pasted.Errors;
  std::map<std::string, std::vector<std::string>> cells = CalcCells(pasted.Output);
  ASSERT_EQ(cells.count("D5"), 1u) << pasted.Output;
  EXPECT_EQ(cells["A1"][1] + " " + cells["A1"][2], "TEXT Item");
  EXPECT_EQ(cells["A4"][2], "Matcha (\xE6\x8A\xB9\xE8\x8C\xB6) 30 g");
  // Money: a number shown with the currency sign.
  EXPECT_EQ(cells["C2"][1] + " " + cells["C2"][3], "VALUE 4.2");
  EXPECT_EQ(cells["C2"][2].rfind("$4.20", 0), 0u) << cells["C2"][2];
  // Dates: a number with a date format (flag 2 of its number format type).
  EXPECT_EQ(cells["D3"][1] + " " + cells["D3"][2] + " " + cells["D3"][3], "VALUE 2026-02-01 46054.0");
  EXPECT_TRUE(std::stoi(cells["D3"][4]) & 2) << cells["D3"][4];

  // Calc offers its typed values only in its HTML: a plain paste reads that ahead of the
  // text, keeps an error cell's text and a cell's two lines.
  ProgramResult kinds = python("kinds");
  ASSERT_EQ(kinds.ExitCode, 0) << "Calc did not copy: " << kinds.Errors;
  ProgramResult typed = Kuvclip({"--trace", "paste", dir / "kinds.json"});
  ASSERT_EQ(typed.ExitCode, 0) << typed.Errors;
  EXPECT_NE(typed.Errors.find("paste: TkuvInHtml accepts it first"), std::string::npos) << typed.Errors;
  const std::string json = ReadWholeFile(dir / "kinds.json");
  for (const char* expected : {"[\"Date\", \"Money\", \"Flag\", \"Error\", \"Lines\"]", "{\"date\": \"2026-01-05\"}",
                               "{\"money\": \"4.20\"}", "\"#DIV/0!\"", "\"first\\nsecond\""})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << " in\n" << json;

  // A text file copied by the package arrives typed, its euros as euros.
  ProgramResult copyTsv = Kuvclip({"copy", kSourceDir + "/examples/prices.tsv"});
  ASSERT_EQ(copyTsv.ExitCode, 0) << copyTsv.Errors;
  ProgramResult pastedTsv = python("paste");
  ASSERT_EQ(pastedTsv.ExitCode, 0) << "Calc did not paste: " << pastedTsv.Errors;
  cells = CalcCells(pastedTsv.Output);
  ASSERT_EQ(cells.count("D2"), 1u) << pastedTsv.Output;
  EXPECT_EQ(cells["C1"][1] + " " + cells["C1"][2], "TEXT Price");
  EXPECT_EQ(cells["C2"][1] + " " + cells["C2"][2] + " " + cells["C2"][3], "VALUE 4.20 \xE2\x82\xAC 4.2");
  EXPECT_TRUE(std::stoi(cells["C2"][4]) & 8) << "a currency format: " << cells["C2"][4];
  EXPECT_EQ(cells["D2"][1] + " " + cells["D2"][2] + " " + cells["D2"][3], "VALUE 2026-01-05 46027.0");
  EXPECT_TRUE(std::stoi(cells["D2"][4]) & 2) << cells["D2"][4];
  python("quit");
}

}  // namespace

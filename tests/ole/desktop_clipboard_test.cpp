// The desktop clipboard bridge on a private Xvfb display, with xclip and a scripted raw X
// client as the other programs.
#include "ole/desktop_clipboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "support/desktop_peers.h"
#include "support/temp_folder.h"
#include "win/winuser.h"

namespace {

// Writes each unit low byte first and adds a two-byte terminator, the layout of CF_UNICODETEXT:
// u"hi" gives "h\0i\0\0\0".
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out + std::string(2, '\0');
}

std::vector<CLIPFORMAT> FormatsOf(IDataObject* data) {
  std::vector<CLIPFORMAT> out;
  ComPtr<IEnumFORMATETC> e;
  // An enumerator that cannot be had gives an empty list. The loop stops at the first Next that
  // does not return exactly one item.
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, e.Put()))) return out;
  FORMATETC f;
  ULONG n = 0;
  while (e->Next(1, &f, &n) == S_OK && n == 1) out.push_back(f.cfFormat);
  return out;
}

HRESULT Read(IDataObject* data, CLIPFORMAT format, std::string& bytes) {
  FORMATETC fe = MakeFormatEtc(format, TYMED_HGLOBAL);
  STGMEDIUM m;
  HRESULT hr = data->GetData(&fe, &m);
  if (FAILED(hr)) return hr;
  // Only HGLOBAL is asked for. ReadMediumBytes releases the medium after copying it.
  return ReadMediumBytes(m, bytes);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // Splits on LF without keeping it. A final LF adds no empty element, so "a\nb\n" gives
    // {"a","b"} and "a\n\nb" gives {"a","","b"}.
    out.push_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
    pos = eol == std::string::npos ? text.size() : eol + 1;
  }
  return out;
}

// Called while xclip runs, so that this thread processes the requests xclip makes of the clipboard
// this process owns.
void Serve() { PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE); }

class DesktopClipboardTest : public ::testing::Test {
 protected:
  // One Xvfb serves the whole suite. Each SetUp checks Ok, so a server that failed to start fails
  // every test with its error.
  static void SetUpTestSuite() { xvfb = new TXvfb; }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(xvfb->Ok()) << xvfb->Error();
    // Child programs such as xclip find the private server through DISPLAY.
    setenv("DISPLAY", xvfb->Display().c_str(), 1);
    // The process's clipboard is emptied first, so no data object from an earlier test is still on
    // it.
    OleSetClipboard(nullptr);
    std::string error;
    ASSERT_TRUE(ConnectDesktopClipboard(xvfb->Display().c_str(), &error)) << error;
    SetDesktopClipboardTimeout(5000);
  }

  void TearDown() override {
    OleSetClipboard(nullptr);
    DisconnectDesktopClipboard();
    // Tests that lower the timeout or change the code page get the defaults back here.
    SetDesktopClipboardTimeout(5000);
    SetACP(1252);
  }

  // xclip run to its end on the clipboard while this process answers it.
  ProgramResult Xclip(std::vector<std::string> args) {
    // Put first so xclip works on the clipboard selection rather than its default, the primary
    // selection.
    args.insert(args.begin(), {"-selection", "clipboard"});
    return RunProgramServing("xclip", args, Serve);
  }

  // xclip offering Bytes under Target until it is stopped or another program copies; back
  // once the process sees it as the clipboard's owner.
  std::unique_ptr<TBackgroundProgram> Offer(const std::string& target, const std::string& bytes) {
    std::string file = dir / ("offer" + std::to_string(++offers));
    EXPECT_TRUE(WriteWholeFile(file, bytes));
    auto xclip = std::make_unique<TBackgroundProgram>(
        "xclip", std::vector<std::string>{"-quiet", "-selection", "clipboard", "-t", target, "-i", file});
    EXPECT_TRUE(xclip->Started()) << "cannot start xclip (is the package xclip installed?)";
    // Polls up to 1000 times at 10 ms, about 10 s, and stops early if xclip exits. It returns once
    // this process no longer owns the clipboard and sees at least one format from xclip.
    for (int i = 0; i < 1000 && xclip->Running(); ++i) {
      ComPtr<IDataObject> data;
      if (!DesktopClipboardOwned() && SUCCEEDED(OleGetClipboard(data.Put())) && data) {
        std::vector<CLIPFORMAT> formats = FormatsOf(data.get());
        if (!formats.empty()) return xclip;
      }
      usleep(10000);
    }
    ADD_FAILURE() << "xclip did not take the clipboard";
    return xclip;
  }

  ComPtr<IDataObject> Clipboard() {
    ComPtr<IDataObject> data;
    EXPECT_EQ(OleGetClipboard(data.Put()), S_OK) << DesktopClipboardError();
    return data;
  }

  static TXvfb* xvfb;
  TempFolder dir;
  int offers = 0;
};

TXvfb* DesktopClipboardTest::xvfb = nullptr;

TEST_F(DesktopClipboardTest, OtherProgramsTextArrivesInEveryTextFormat) {
  // Code page 1252 sets the CF_TEXT bytes: ü 0xFC, ß 0xDF, é 0xE9 and the euro sign 0x80.
  SetACP(1252);
  struct Case {
    const char* target;
    std::string offered;
  } cases[] = {
      {"UTF8_STRING", "Gr\xC3\xBC\xC3\x9F" "e\tcaf\xC3\xA9 \xE2\x82\xAC\n2\t3\n"},
      {"text/plain;charset=utf-8", "Gr\xC3\xBC\xC3\x9F" "e\tcaf\xC3\xA9 \xE2\x82\xAC\n2\t3\n"},
      {"STRING", "Gr\xFC\xDF" "e\tcaf\xE9 ?\n2\t3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto xclip = Offer(c.target, c.offered);
    ComPtr<IDataObject> data = Clipboard();
    ASSERT_TRUE(data);
    // The clipboard adds OEM text and the locale, as it does for any text.
    EXPECT_EQ(FormatsOf(data.get()), (std::vector<CLIPFORMAT>{CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT, CF_LOCALE}));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    std::u16string euro = std::string(c.target) == "STRING" ? u"?" : u"\u20AC";
    std::string wide, ansi;
    ASSERT_EQ(Read(data.get(), CF_UNICODETEXT, wide), S_OK) << DesktopClipboardError();
    // Lines end with CR LF in the platform's text formats.
    EXPECT_EQ(wide, Utf16(u"Gr\u00FC\u00DFe\tcaf\u00E9 " + euro + u"\r\n2\t3\r\n"));
    ASSERT_EQ(Read(data.get(), CF_TEXT, ansi), S_OK) << DesktopClipboardError();
    // CF_TEXT ends with one NUL byte, where CF_UNICODETEXT had two.
    EXPECT_EQ(ansi, std::string("Gr\xFC\xDF" "e\tcaf\xE9 ") + (euro == u"?" ? "?" : "\x80") + "\r\n2\t3\r\n" +
                        std::string(1, '\0'));
  }
}

TEST_F(DesktopClipboardTest, NamedFormatsOfOtherProgramsKeepTheirBytes) {
  // The NUL and 0xFF bytes show that nothing stops at a NUL or converts bytes on the way.
  const std::string cells("KUV\0\x01\x02\xFF", 7);
  // The target's windows_formatname is expected to map to the registered "KuvCells" format, which
  // is then the only format listed.
  auto xclip = Offer("application/x-kuvamo;windows_formatname=\"KuvCells\"", cells);
  ComPtr<IDataObject> data = Clipboard();
  ASSERT_TRUE(data);
  CLIPFORMAT kuvCells = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("KuvCells"));
  EXPECT_EQ(FormatsOf(data.get()), std::vector<CLIPFORMAT>{kuvCells});
  std::string bytes;
  ASSERT_EQ(Read(data.get(), kuvCells, bytes), S_OK) << DesktopClipboardError();
  EXPECT_EQ(bytes, cells);
  // A format it does not offer is refused by the data object itself.
  EXPECT_TRUE(FAILED(Read(data.get(), CF_UNICODETEXT, bytes)));
}

TEST_F(DesktopClipboardTest, OtherProgramsReadOurFormatsUnderTheirTargets) {
  ComPtr<TStandardDataObject> ours(new TStandardDataObject);
  const std::string cells("KUV\0\x01\x02", 6);
  ours->Add(CF_UNICODETEXT, Utf16(u"Tea \u20AC\tcaf\u00E9\r\n"));
  // The stored RTF ends with a NUL, which the text/rtf target must not pass on.
  ours->Add(RegisterClipboardFormatA("Rich Text Format"), std::string("{\\rtf1 x}\0", 10));
  ours->Add(RegisterClipboardFormatA("KuvCells"), cells);
  const std::string html = "<html><body><!--StartFragment--><table></table><!--EndFragment--></body></html>";
  // The offsets follow from the lengths. The header is 105 bytes, so StartHTML is 105 and EndHTML
  // 105+79 = 184. The fragment starts after "<html><body><!--StartFragment-->" (32 bytes) at 137
  // and ends after "<table></table>" (15 bytes) at 152.
  const std::string header =
      "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000184\r\nStartFragment:0000000137\r\n"
      "EndFragment:0000000152\r\n";
  // If the header's length changes, every offset in it is wrong, which is why it is asserted here.
  ASSERT_EQ(header.size(), 105u);
  ours->Add(RegisterClipboardFormatA("HTML Format"), header + html + std::string(1, '\0'));
  ASSERT_EQ(OleSetClipboard(ours.get()), S_OK);
  ASSERT_TRUE(DesktopClipboardOwned()) << DesktopClipboardError();

  ProgramResult targets = Xclip({"-o", "-t", "TARGETS"});
  ASSERT_EQ(targets.ExitCode, 0) << targets.Errors;
  // The expected order is the three protocol targets, then the text targets for CF_UNICODETEXT,
  // then one target per other format in the order they were added.
  EXPECT_EQ(Lines(targets.Output),
            (std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "text/plain;charset=utf-8", "UTF8_STRING",
                                      "text/plain", "STRING", "text/rtf",
                                      "application/x-kuvamo;windows_formatname=\"KuvCells\"", "text/html"}));
  struct Case {
    const char* target;
    std::string expected;
  } cases[] = {
      // X11 programs get lines ended by LF alone.
      {"UTF8_STRING", "Tea \xE2\x82\xAC\tcaf\xC3\xA9\n"},
      {"text/plain;charset=utf-8", "Tea \xE2\x82\xAC\tcaf\xC3\xA9\n"},
      {"STRING", "Tea ?\tcaf\xE9\n"},
      {"text/rtf", "{\\rtf1 x}"},
      {"application/x-kuvamo;windows_formatname=\"KuvCells\"", cells},
      {"text/html", html},
  };
  for (const Case& c : cases) {
    ProgramResult r = Xclip({"-o", "-t", c.target});
    EXPECT_EQ(r.ExitCode, 0) << c.target << ": " << r.Errors;
    EXPECT_EQ(r.Output, c.expected) << c.target;
  }
  // A target nothing on the clipboard gives is refused.
  EXPECT_NE(Xclip({"-o", "-t", "image/png"}).ExitCode, 0);
}

TEST_F(DesktopClipboardTest, LargeDataTravelsInPiecesBothWays) {
  // Lines as X11 programs end them, and as the platform's text formats do.
  std::string big, bigCrLf;
  // Lines are added until big reaches 3 MiB (3u << 20). bigCrLf grows one byte more per line.
  for (int i = 0; big.size() < (3u << 20); ++i) {
    big += "row " + std::to_string(i) + "\tvalue\n";
    bigCrLf += "row " + std::to_string(i) + "\tvalue\r\n";
  }
  {
    auto xclip = Offer("UTF8_STRING", big);
    ComPtr<IDataObject> data = Clipboard();
    ASSERT_TRUE(data);
    std::string wide;
    ASSERT_EQ(Read(data.get(), CF_UNICODETEXT, wide), S_OK) << DesktopClipboardError();
    // EXPECT_TRUE keeps a mismatch from printing megabytes of text; only the sizes are shown.
    EXPECT_TRUE(wide == Utf16(Utf8ToWide(bigCrLf))) << "sizes " << wide.size() << " and " << bigCrLf.size();
  }
  ComPtr<TStandardDataObject> ours(new TStandardDataObject);
  // The test expects CR LF to become LF and the trailing NUL to be dropped. The text is ASCII, so
  // the code page plays no part.
  ours->Add(CF_TEXT, bigCrLf + std::string(1, '\0'));
  ASSERT_EQ(OleSetClipboard(ours.get()), S_OK);
  ProgramResult r = Xclip({"-o", "-t", "UTF8_STRING"});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_TRUE(r.Output == big) << "got " << r.Output.size() << " bytes of " << big.size();
}

TEST_F(DesktopClipboardTest, AnotherProgramCopyingReleasesOurDataObject) {
  ComPtr<TStandardDataObject> ours(new TStandardDataObject);
  ours->Add(CF_UNICODETEXT, Utf16(u"mine"));
  ASSERT_EQ(OleSetClipboard(ours.get()), S_OK);
  // Taken now to show that the number changes once another program copies.
  DWORD sequence = GetClipboardSequenceNumber();
  ASSERT_EQ(OleIsCurrentClipboard(ours.get()), S_OK);
  auto xclip = Offer("UTF8_STRING", "theirs");
  EXPECT_EQ(OleIsCurrentClipboard(ours.get()), S_FALSE);
  EXPECT_NE(GetClipboardSequenceNumber(), sequence);
  EXPECT_FALSE(DesktopClipboardOwned());
  ours->AddRef();
  // The test's reference plus the AddRef make two, so a Release returning 1 means no other
  // reference remains.
  EXPECT_EQ(ours->Release(), 1u) << "the clipboard still holds the data object";
  std::string bytes;
  ASSERT_EQ(Read(Clipboard().get(), CF_UNICODETEXT, bytes), S_OK);
  EXPECT_EQ(bytes, Utf16(u"theirs"));
  // Emptying the process's clipboard leaves the other program's data alone.
  OleSetClipboard(nullptr);
  ASSERT_EQ(Read(Clipboard().get(), CF_UNICODETEXT, bytes), S_OK);
  EXPECT_EQ(bytes, Utf16(u"theirs"));
}

TEST_F(DesktopClipboardTest, FlushedDataIsServedAfterTheDataObjectIsGone) {
  // Counts producer calls; it must stay at 1 after the data object is gone.
  int renders = 0;
  {
    ComPtr<TStandardDataObject> ours(new TStandardDataObject);
    ours->AddProducer(MakeFormatEtc(CF_UNICODETEXT), [&renders](const FORMATETC&, std::string& bytes) {
      ++renders;
      bytes = Utf16(u"rendered once");
      return S_OK;
    });
    ASSERT_EQ(OleSetClipboard(ours.get()), S_OK);
    // Flushing renders each format once. The data object is then destroyed at the brace, and
    // xclip's later read is served from the flushed copy.
    ASSERT_EQ(OleFlushClipboard(), S_OK);
  }
  EXPECT_EQ(renders, 1);
  ProgramResult r = Xclip({"-o", "-t", "UTF8_STRING"});
  EXPECT_EQ(r.Output, "rendered once") << r.Errors;
  EXPECT_EQ(renders, 1);
  EXPECT_TRUE(DesktopClipboardOwned());
}

TEST_F(DesktopClipboardTest, AnOwnerThatNeverAnswersTimesOut) {
  // The owner is created without On or Start, and the test expects its clipboard requests to go
  // unanswered.
  TX11Owner owner(xvfb->Display());
  ASSERT_TRUE(owner.Ok());
  // A short timeout keeps the test quick, and the number appears in the expected message.
  SetDesktopClipboardTimeout(300);
  ComPtr<IDataObject> data;
  EXPECT_EQ(OleGetClipboard(data.Put()), CLIPBRD_E_CANT_OPEN);
  EXPECT_FALSE(data);
  EXPECT_EQ(DesktopClipboardError(), "the program that owns the clipboard did not answer within 300 ms");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(DesktopClipboardTest, AnOwnerThatGoesAway) {
  {
    auto xclip = Offer("UTF8_STRING", "short-lived");
    xclip->Stop();
    ComPtr<IDataObject> data;
    // Polls up to 500 times at 10 ms. Every round must succeed, because once the owner has ended
    // the clipboard reads as empty, not as an error.
    for (int i = 0; i < 500; ++i) {
      data = nullptr;
      ASSERT_EQ(OleGetClipboard(data.Put()), S_OK) << DesktopClipboardError();
      if (!data) break;
      usleep(10000);
    }
    EXPECT_FALSE(data) << "the clipboard of a program that ended is empty";
  }
  // In the middle of a transfer in pieces.
  TX11Owner owner(xvfb->Display());
  ASSERT_TRUE(owner.Ok());
  owner.On("TARGETS", {TX11Owner::aAnswer, "ATOM", 32, owner.AtomList({"TARGETS", "UTF8_STRING"})});
  // TARGETS gets a proper atom list, while UTF8_STRING starts a transfer in pieces and then the
  // owner disappears.
  owner.On("UTF8_STRING", {TX11Owner::aIncrThenVanish, "", 8, ""});
  owner.Start();
  ComPtr<IDataObject> data = Clipboard();
  ASSERT_TRUE(data);
  std::string bytes;
  EXPECT_TRUE(FAILED(Read(data.get(), CF_UNICODETEXT, bytes)));
  EXPECT_EQ(DesktopClipboardError(), "the clipboard changed during the transfer");
}

TEST_F(DesktopClipboardTest, BadAnswersGiveNoDataAndAClearError) {
  SetDesktopClipboardTimeout(2000);
  {
    SCOPED_TRACE("a target list that is text");
    TX11Owner owner(xvfb->Display());
    // TARGETS answered with 8-bit STRING data instead of an ATOM list.
    owner.On("TARGETS", {TX11Owner::aAnswer, "STRING", 8, "UTF8_STRING"});
    owner.Start();
    ComPtr<IDataObject> data;
    EXPECT_EQ(OleGetClipboard(data.Put()), CLIPBRD_E_CANT_OPEN);
    EXPECT_EQ(DesktopClipboardError(),
              "the program that owns the clipboard answered TARGETS with something else than a list of targets");
  }
  {
    SCOPED_TRACE("atoms the display does not know, a list cut in the middle of an atom");
    TX11Owner owner(xvfb->Display());
    std::string list = owner.AtomList({"TARGETS", "UTF8_STRING"});
    // Eight more bytes follow the two known atoms. UTF8_STRING must still be found, and the bytes
    // the display does not know must add no format.
    list += std::string("\xF0\xFF\xFF\x0F", 4) + std::string(4, '\0');
    owner.On("TARGETS", {TX11Owner::aAnswer, "ATOM", 32, list});
    // The text comes as 32-bit items, which the reader refuses as CLIPBRD_E_BAD_DATA.
    owner.On("UTF8_STRING", {TX11Owner::aAnswer, "UTF8_STRING", 32, std::string("abcd", 4)});
    owner.Start();
    ComPtr<IDataObject> data = Clipboard();
    ASSERT_TRUE(data);
    // The clipboard adds OEM text and the locale, as it does for any text.
    EXPECT_EQ(FormatsOf(data.get()), (std::vector<CLIPFORMAT>{CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT, CF_LOCALE}));
    std::string bytes;
    // Text in 32-bit items is no text.
    EXPECT_EQ(Read(data.get(), CF_UNICODETEXT, bytes), CLIPBRD_E_BAD_DATA);
    EXPECT_EQ(DesktopClipboardError(), "the program that owns the clipboard sent UTF8_STRING in a form that cannot be read");
  }
  {
    SCOPED_TRACE("a refused target");
    TX11Owner owner(xvfb->Display());
    owner.On("TARGETS", {TX11Owner::aAnswer, "ATOM", 32, owner.AtomList({"UTF8_STRING"})});
    owner.On("UTF8_STRING", {TX11Owner::aRefuse, "", 8, ""});
    owner.Start();
    std::string bytes;
    // The target is listed but refused when asked for, which comes back as DV_E_FORMATETC.
    EXPECT_EQ(Read(Clipboard().get(), CF_UNICODETEXT, bytes), DV_E_FORMATETC);
  }
  {
    SCOPED_TRACE("the selection changes during the transfer");
    TX11Owner owner(xvfb->Display());
    owner.On("TARGETS", {TX11Owner::aAnswer, "ATOM", 32, owner.AtomList({"UTF8_STRING"})});
    // The owner gives up the selection in the middle of the answer.
    owner.On("UTF8_STRING", {TX11Owner::aLoseSelection, "", 8, ""});
    owner.Start();
    std::string bytes;
    EXPECT_EQ(Read(Clipboard().get(), CF_UNICODETEXT, bytes), CLIPBRD_E_BAD_DATA);
    EXPECT_EQ(DesktopClipboardError(), "the clipboard changed during the transfer");
  }
}

TEST_F(DesktopClipboardTest, ConnectingWithoutADisplaySaysWhy) {
  // SetUp connected, so the bridge is dropped first. Without DISPLAY, a null display name has
  // nothing to fall back to.
  DisconnectDesktopClipboard();
  std::string error;
  unsetenv("DISPLAY");
  EXPECT_FALSE(ConnectDesktopClipboard(nullptr, &error));
  EXPECT_EQ(error, "no display (DISPLAY is not set)");
  // No server is expected on display number 4093, so opening it fails with that name in the
  // message.
  EXPECT_FALSE(ConnectDesktopClipboard(":4093", &error));
  EXPECT_EQ(error, "cannot open display \":4093\"");
  EXPECT_FALSE(DesktopClipboardConnected());
  // The process's own clipboard goes on working without the bridge.
  ComPtr<TStandardDataObject> ours(new TStandardDataObject);
  ours->Add(CF_UNICODETEXT, Utf16(u"local"));
  ASSERT_EQ(OleSetClipboard(ours.get()), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(ours.get()), S_OK);
}

}  // namespace

// The system Paste Special dialog (OleUIPasteSpecialA): its records, flags, hook and result
// codes, and the stand-in's modal dialog.
//
// The dialog lists the entries of arrPasteEntries that the source data object can give
// (QueryGetData), with Paste and Paste Link choices, the result text of the selected entry,
// and OK, Cancel and (with PSF_SHOWHELP) Help. It runs a modal loop over the same scripted
// input as the drag loop (win/input.h): Up and Down move through the list, Enter chooses
// OK, Escape cancels, a click selects a line or presses a button, a double-click on a line
// chooses it. When the script ends while the dialog is open the user has walked away: the
// dialog is cancelled. Other messages (posted messages, timers) are dispatched while it is
// open; input for other windows is dropped, as the owner is disabled.
//
// Main thread only. The hook may re-enter anything but this dialog.
#pragma once

#include <vector>

#include "ole/ole_interfaces.h"
#include "ole/ole_types.h"
#include "rtl/guid.h"
#include "rtl/types.h"
#include "win/winuser.h"

// OLEUIPASTEFLAG: how an entry of the dialog's list may be pasted.
constexpr DWORD OLEUIPASTE_PASTEONLY = 0;
constexpr DWORD OLEUIPASTE_LINKTYPE1 = 1;
constexpr DWORD OLEUIPASTE_LINKTYPE2 = 2;
constexpr DWORD OLEUIPASTE_LINKTYPE3 = 4;
constexpr DWORD OLEUIPASTE_LINKTYPE4 = 8;
constexpr DWORD OLEUIPASTE_LINKTYPE5 = 16;
constexpr DWORD OLEUIPASTE_LINKTYPE6 = 32;
constexpr DWORD OLEUIPASTE_LINKTYPE7 = 64;
constexpr DWORD OLEUIPASTE_LINKTYPE8 = 128;
constexpr DWORD OLEUIPASTE_PASTE = 0x200;
constexpr DWORD OLEUIPASTE_LINKANYTYPE = 0x400;
constexpr DWORD OLEUIPASTE_ENABLEICON = 0x800;

// OLEUIPASTESPECIAL.dwFlags.
constexpr DWORD PSF_SHOWHELP = 0x01;
constexpr DWORD PSF_SELECTPASTE = 0x02;
constexpr DWORD PSF_SELECTPASTELINK = 0x04;
constexpr DWORD PSF_CHECKDISPLAYASICON = 0x08;
constexpr DWORD PSF_DISABLEDISPLAYASICON = 0x10;
constexpr DWORD PSF_HIDECHANGEICON = 0x20;
constexpr DWORD PSF_STAYONCLIPBOARDCHANGE = 0x40;
constexpr DWORD PSF_NOREFRESHDATAOBJECT = 0x80;

// Results of the OLE UI dialogs.
constexpr UINT OLEUI_FALSE = 0;
constexpr UINT OLEUI_SUCCESS = 1;
constexpr UINT OLEUI_OK = 1;
constexpr UINT OLEUI_CANCEL = 2;
constexpr UINT OLEUI_ERR_STANDARDMIN = 100;
constexpr UINT OLEUI_ERR_STRUCTURENULL = 101;
constexpr UINT OLEUI_ERR_STRUCTUREINVALID = 102;
constexpr UINT OLEUI_ERR_CBSTRUCTINCORRECT = 103;
constexpr UINT OLEUI_ERR_HWNDOWNERINVALID = 104;
constexpr UINT OLEUI_ERR_LPSZCAPTIONINVALID = 105;
constexpr UINT OLEUI_ERR_LPFNHOOKINVALID = 106;
constexpr UINT OLEUI_ERR_HINSTANCEINVALID = 107;
constexpr UINT OLEUI_ERR_LPSZTEMPLATEINVALID = 108;
constexpr UINT OLEUI_ERR_HRESOURCEINVALID = 109;
constexpr UINT OLEUI_ERR_FINDTEMPLATEFAILURE = 110;
constexpr UINT OLEUI_ERR_LOADTEMPLATEFAILURE = 111;
constexpr UINT OLEUI_ERR_DIALOGFAILURE = 112;
constexpr UINT OLEUI_ERR_LOCALMEMALLOC = 113;
constexpr UINT OLEUI_ERR_GLOBALMEMALLOC = 114;
constexpr UINT OLEUI_ERR_LOADSTRING = 115;
constexpr UINT OLEUI_ERR_STANDARDMAX = 116;
// Paste Special's own errors.
constexpr UINT OLEUI_IOERR_SRCDATAOBJECTINVALID = OLEUI_ERR_STANDARDMAX + 0;
constexpr UINT OLEUI_IOERR_ARRPASTEENTRIESINVALID = OLEUI_ERR_STANDARDMAX + 1;
constexpr UINT OLEUI_IOERR_ARRLINKTYPESINVALID = OLEUI_ERR_STANDARDMAX + 2;
constexpr UINT OLEUI_PSERR_CLIPBOARDCHANGED = OLEUI_ERR_STANDARDMAX + 3;
constexpr UINT OLEUI_PSERR_GETCLIPBOARDFAILED = OLEUI_ERR_STANDARDMAX + 4;

// The most link types a caller may name (OLEUIPASTE_LINKTYPE1..8).
constexpr int PS_MAXLINKTYPES = 8;

// The message a dialog box gets before it is shown; WParam the control to focus, LParam the
// caller's record.
constexpr UINT WM_INITDIALOG = 0x0110;

// Called with every message of the dialog before the dialog handles it; a non-zero answer
// means the hook handled it (WM_INITDIALOG: whatever the hook answers, the dialog goes on).
using LPFNOLEUIHOOK = UINT (*)(HWND, UINT, WPARAM, LPARAM);

// One entry the caller offers: a format, its line in the list ("%s" stands for the source's
// type name), the text shown while it is selected, and how it may be pasted (OLEUIPASTE_*).
struct OLEUIPASTEENTRYA {
  FORMATETC fmtetc;
  LPCSTR lpstrFormatName;
  LPCSTR lpstrResultText;
  DWORD dwFlags;
  DWORD dwScratchSpace;  // the dialog's own use
};

struct OLEUIPASTESPECIALA {
  DWORD cbStruct;            // sizeof(OLEUIPASTESPECIALA)
  DWORD dwFlags;             // PSF_*
  HWND hWndOwner;            // disabled while the dialog is open
  LPCSTR lpszCaption;        // nil: "Paste Special"
  LPFNOLEUIHOOK lpfnHook;    // nil: no hook
  LPARAM lCustData;          // the caller's, for the hook
  HINSTANCE hInstance;       // custom templates are not supported: nil
  LPCSTR lpszTemplate;       // nil
  HANDLE hResource;          // nil
  IDataObject* lpSrcDataObj; // the data to paste; nil is an error
  OLEUIPASTEENTRYA* arrPasteEntries;
  int cPasteEntries;
  UINT* arrLinkTypes;        // clipboard formats of link types 1..cLinkTypes
  int cLinkTypes;
  UINT cClsidExclude;
  CLSID* lpClsidExclude;     // classes not to offer as embedded objects
  // Out.
  int nSelectedIndex;        // the chosen entry (an index of arrPasteEntries)
  BOOL fLink;                // Paste Link was chosen
  HGLOBAL hMetaPict;         // icon, when shown as icon (never here)
  SIZE sizel;                // extent of the object (never set here)
};

// Runs the dialog; OLEUI_OK with nSelectedIndex and fLink set when the user chose an entry,
// OLEUI_CANCEL, or an error code for a malformed record.
UINT OleUIPasteSpecialA(OLEUIPASTESPECIALA* ps);

// What the last Paste Special dialog looked like (while open, what it looks like now).
struct TPasteSpecialDialogRecord {
  HWND Window = nullptr;            // nil once closed
  bool Open = false;
  String Title;
  RECT Bounds{};                    // in screen coordinates, where it was last shown
  String SourceText;                // "Source: ..."
  std::vector<String> PasteLines;   // the lines offered for Paste
  std::vector<String> LinkLines;    // the lines offered for Paste Link
  bool PasteLinkChosen = false;     // the Paste Link choice is selected
  bool PasteLinkEnabled = false;
  int SelectedLine = -1;            // in the list shown
  String ResultText;
  bool HelpShown = false;
  bool DisplayAsIconShown = false;
  bool DisplayAsIconEnabled = false;
  bool ChangeIconShown = false;
  bool OkEnabled = false;
  int HelpPresses = 0;
  UINT Result = 0;                  // how it ended
};
const TPasteSpecialDialogRecord& LastPasteSpecialDialog();
// Number of Paste Special dialogs shown since the process started.
int PasteSpecialDialogCount();

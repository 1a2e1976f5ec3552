// Message numbers and the constants that travel in messages (keys, scroll codes, hit-test
// codes, mouse key flags), with the values the window system and the class library give them,
// and TMessage, the record a control's window method receives.
#pragma once

#include "win/wintypes.h"

// A message as a window method sees it; Result is what the sender gets back.
struct TMessage {
  // Message number; zero (WM_NULL) until set, so a default-built record names no message.
  UINT Msg = 0;
  // First parameter; mouse messages carry the MK_ flags here, and the wheel also puts its delta in
  // the high word.
  WPARAM WParam = 0;
  // Second parameter; mouse messages put client coordinates here, and WM_SETCURSOR puts the
  // hit-test code in the low word and the mouse message in the high word.
  LPARAM LParam = 0;
  // Starts at zero, so a handler that never sets it answers 0.
  LRESULT Result = 0;
};

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
// WM_ACTIVATE's WParam (low word).
constexpr WPARAM WA_INACTIVE = 0;
// Nonzero low words mean activation: WA_ACTIVE and WA_CLICKACTIVE both differ from WA_INACTIVE, so
// a test against zero catches either.
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
// WParam: the HFONT (nullptr: the system font); LParam: redraw now.
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
// Key messages lie in 0x0100 to 0x0108: a check WM_KEYFIRST <= Msg <= WM_KEYLAST takes in
// WM_SYSKEYDOWN, WM_SYSKEYUP and WM_SYSCHAR as well as the plain ones.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_COMMAND = 0x0111;
// Notification codes of edit controls in the high word of WM_COMMAND's WParam.
constexpr Word EN_CHANGE = 0x0300;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
// Mouse messages run from 0x0200 to 0x020A, so a range check includes WM_MOUSEWHEEL but not
// WM_CAPTURECHANGED at 0x0215.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// WParam's high word holds the signed delta, 120 per notch, so one notch away gives 0x0078 and one
// toward the user 0xFF88 (-120 as 16 bits).
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
// EM_REDO and EM_CANREDO are counted from this value: 0x0400 + 84 = 0x0454, and 0x0455.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Edit control messages (EM_REDO and EM_CANREDO are the rich edit control's).
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_REDO = WM_USER + 84;
constexpr UINT EM_CANREDO = WM_USER + 85;

// The class library's own messages.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
constexpr UINT CM_CANCELMODE = CM_BASE + 4;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_HITTEST = CM_BASE + 10;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr UINT CM_RELEASE = CM_BASE + 33;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
constexpr UINT CM_GETDATALINK = CM_BASE + 45;
constexpr UINT CM_CHILDKEY = CM_BASE + 46;
constexpr UINT CM_DRAG = CM_BASE + 47;
constexpr UINT CM_HINTSHOW = CM_BASE + 48;
constexpr UINT CM_RECREATEWND = CM_BASE + 51;
constexpr UINT CM_INVALIDATE = CM_BASE + 52;
constexpr UINT CM_CONTROLCHANGE = CM_BASE + 54;
constexpr UINT CM_CHANGED = CM_BASE + 55;
constexpr UINT CM_MOUSEWHEEL = CM_BASE + 67;

// Messages the class library reflects back to the control that they concern.
constexpr UINT CN_BASE = 0xBC00;
// Each reflected number is CN_BASE plus the original message, so subtracting CN_BASE recovers it:
// CN_COMMAND is 0xBC00 + 0x0111 = 0xBD11.
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;

// Scroll bars and scroll codes.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr int SB_LINEUP = 0;
// Horizontal and vertical codes share values (SB_LINELEFT equals SB_LINEUP, 0), so one switch
// serves both directions, but it cannot list both names as case labels.
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

// Key and button flags of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
// The flags are distinct bits and combine by OR: the left button with Shift held gives MK_LBUTTON
// | MK_SHIFT = 0x0005.
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys.
constexpr Byte VK_LBUTTON = 0x01;
// Virtual keys are bytes, each an index into the 256 key state bytes that GetKeyboardState fills.
constexpr Byte VK_RBUTTON = 0x02;
constexpr Byte VK_CANCEL = 0x03;
constexpr Byte VK_MBUTTON = 0x04;
constexpr Byte VK_BACK = 0x08;
constexpr Byte VK_TAB = 0x09;
constexpr Byte VK_RETURN = 0x0D;
// Shift and Control held down show up as MK_SHIFT and MK_CONTROL in a mouse message's WParam; Alt
// (VK_MENU) has no MK_ flag.
constexpr Byte VK_SHIFT = 0x10;
constexpr Byte VK_CONTROL = 0x11;
constexpr Byte VK_MENU = 0x12;
constexpr Byte VK_ESCAPE = 0x1B;
constexpr Byte VK_SPACE = 0x20;
constexpr Byte VK_PRIOR = 0x21;
constexpr Byte VK_NEXT = 0x22;
constexpr Byte VK_END = 0x23;
constexpr Byte VK_HOME = 0x24;
constexpr Byte VK_LEFT = 0x25;
constexpr Byte VK_UP = 0x26;
constexpr Byte VK_RIGHT = 0x27;
constexpr Byte VK_DOWN = 0x28;
constexpr Byte VK_INSERT = 0x2D;
constexpr Byte VK_DELETE = 0x2E;
constexpr Byte VK_F1 = 0x70;
constexpr Byte VK_F2 = 0x71;

// Hit-test codes (WM_NCHITTEST answers, low word of WM_SETCURSOR's LParam).
constexpr int HTERROR = -2;
// The two negative codes are kept as int; packed into WM_SETCURSOR's 16-bit low word,
// HTTRANSPARENT becomes 0xFFFF and must be read back as a signed short to give -1.
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTHSCROLL = 6;
constexpr int HTVSCROLL = 7;
constexpr int HTBORDER = 18;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
// Answers are bits that combine by OR: a control that wants arrows and characters answers
// DLGC_WANTARROWS | DLGC_WANTCHARS = 0x0081.
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

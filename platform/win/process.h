// Processes and modules of the stand-in window system.
//
// The application is process 1, with its main module `HInstance`. A test can play another
// program: `CreateSimulatedProcess` gives it a process id and a main module, and while a
// `TProcessScope` for it is alive, windows, window classes and loaded libraries are created
// for that process. While a window's procedure runs, the current process is the window's, so
// code called from another program's window sees that program as the current process.
//
// Every process keeps its list of loaded modules. The class library keeps a second list, the
// library modules (the program and its packages), which `EnumModules` walks: a window whose
// instance handle is there belongs to the class library's code in this process.
#pragma once

#include <functional>
#include <vector>

#include "win/wintypes.h"

constexpr DWORD kApplicationProcessId = 1;

// The main module of this application.
extern HINSTANCE HInstance;

// The process whose code is running now (see the header comment).
DWORD GetCurrentProcessId();
// Creates another program; exeName names its main module ("EXCEL.EXE").
DWORD CreateSimulatedProcess(const String& exeName);
// The main module of a process; 0 for an unknown process.
HINSTANCE ProcessMainModule(DWORD processId);

// Makes processId the current process while alive.
class TProcessScope {
 public:
  explicit TProcessScope(DWORD processId);
  ~TProcessScope();
  TProcessScope(const TProcessScope&) = delete;
  TProcessScope& operator=(const TProcessScope&) = delete;

 private:
  DWORD saved_;
};

// Loads a library into the current process (counted); the same handle on later loads.
HMODULE LoadLibrary(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
// A loaded module of the current process by file name (without regard to case); nullptr
// gives the main module; 0 when not loaded.
HMODULE GetModuleHandle(LPCSTR moduleName);
// The file name of a module; 0 (and an empty buffer) for an unknown module.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
String ModuleFileName(HMODULE module);
// The process that loaded a module; 0 for an unknown module.
DWORD ModuleProcessId(HMODULE module);

// Loads a package of the class library into the current process: a library module that
// `EnumModules` lists.
HMODULE LoadPackage(const String& fileName);
void UnloadPackage(HMODULE module);
// Calls func for each library module of the current process (the program first) until it
// returns false.
void EnumModules(const std::function<bool(HINSTANCE)>& func);
// True when module is one of the current process's library modules.
bool IsLibModule(HINSTANCE module);

// Processes and modules: the application, simulated other programs and their loaded modules.
#include "win/process.h"

#include <algorithm>
#include <cstring>

#include "win/window_table.h"

using namespace wintable;

namespace {

// Searches the modules of all processes. Handles from AddModule are never repeated, so no process
// check is needed.
Module* FindModule(HMODULE handle) {
  for (auto& m : S().modules)
    if (m.handle == handle) return &m;
  return nullptr;
}

// Handles are spaced 0x10000 apart by the shared counter, so each call returns a new handle; the
// module starts with one load.
HMODULE AddModule(const String& fileName, DWORD process, bool libModule) {
  State& s = S();
  Module m;
  m.handle = HandleFromValue<HMODULE>(s.nextModule);
  s.nextModule += 0x10000;
  m.fileName = fileName;
  m.process = process;
  m.loadCount = 1;
  m.libModule = libModule;
  s.modules.push_back(m);
  return m.handle;
}

// Creates APP.EXE on first use and records it as the application's main module; later calls return
// that handle. The lookups below call it first so the module exists before they search.
HMODULE ApplicationModule() {
  State& s = S();
  auto it = s.processMain.find(kApplicationProcessId);
  if (it != s.processMain.end()) return it->second;
  HMODULE h = AddModule("APP.EXE", kApplicationProcessId, true);
  s.processMain[kApplicationProcessId] = h;
  return h;
}

}  // namespace

// Runs during static initialisation, so the application's main module exists before any test code
// runs.
HINSTANCE HInstance = ApplicationModule();

DWORD GetCurrentProcessId() { return S().currentProcess; }

DWORD CreateSimulatedProcess(const String& exeName) {
  State& s = S();
  // Each simulated program gets the next id from a counter and a main module marked as a library
  // module.
  DWORD pid = s.nextProcess++;
  s.processMain[pid] = AddModule(exeName, pid, true);
  return pid;
}

HINSTANCE ProcessMainModule(DWORD processId) {
  if (processId == kApplicationProcessId) return ApplicationModule();
  auto it = S().processMain.find(processId);
  return it == S().processMain.end() ? nullptr : it->second;
}

// Keeps the previous current process so that the destructor restores it; nested scopes unwind in
// reverse order.
TProcessScope::TProcessScope(DWORD processId) : saved_(S().currentProcess) {
  S().currentProcess = processId;
}

TProcessScope::~TProcessScope() { S().currentProcess = saved_; }

// Matches the upper-cased name among the current process's modules only. A repeat load raises the
// count; a new module is not a library module. A null or empty name gives nullptr.
HMODULE LoadLibrary(LPCSTR fileName) {
  if (!fileName || !*fileName) return nullptr;
  String key = Upper(fileName);
  DWORD pid = GetCurrentProcessId();
  for (auto& m : S().modules) {
    if (m.process == pid && Upper(m.fileName) == key) {
      ++m.loadCount;
      return m.handle;
    }
  }
  return AddModule(fileName, pid, false);
}

// A process's main module is refused with FALSE. Any other module loses one load and is removed
// from the list when its count reaches zero.
BOOL FreeLibrary(HMODULE module) {
  Module* m = FindModule(module);
  if (!m || S().processMain[m->process] == module) return FALSE;
  if (--m->loadCount <= 0) {
    auto& mods = S().modules;
    mods.erase(std::remove_if(mods.begin(), mods.end(),
                              [&](const Module& x) { return x.handle == module; }),
               mods.end());
  }
  return TRUE;
}

HMODULE GetModuleHandle(LPCSTR moduleName) {
  DWORD pid = GetCurrentProcessId();
  if (!moduleName) return ProcessMainModule(pid);
  ApplicationModule();
  String key = Upper(moduleName);
  for (auto& m : S().modules)
    if (m.process == pid && Upper(m.fileName) == key) return m.handle;
  return nullptr;
}

String ModuleFileName(HMODULE module) {
  ApplicationModule();
  Module* m = FindModule(module);
  return m ? m->fileName : String();
}

// The name is cut to size - 1 characters. For example, "APP.EXE" with size 4 gives "APP" and
// returns 3.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  String name = ModuleFileName(module ? module : GetModuleHandle(nullptr));
  if (!buffer || size == 0) return 0;
  DWORD n = std::min<DWORD>(static_cast<DWORD>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return n;
}

DWORD ModuleProcessId(HMODULE module) {
  ApplicationModule();
  Module* m = FindModule(module);
  return m ? m->process : 0;
}

// A package already loaded under the same name gets the same handle and one more load count.
HMODULE LoadPackage(const String& fileName) {
  HMODULE h = LoadLibrary(fileName.c_str());
  if (Module* m = FindModule(h)) m->libModule = true;
  return h;
}

// A module loaded only through LoadLibrary is left alone.
void UnloadPackage(HMODULE module) {
  Module* m = FindModule(module);
  if (m && m->libModule) FreeLibrary(module);
}

// The handles are gathered before func runs, so func may load or free modules without disturbing
// the walk.
void EnumModules(const std::function<bool(HINSTANCE)>& func) {
  ApplicationModule();
  DWORD pid = GetCurrentProcessId();
  std::vector<HINSTANCE> list;
  HINSTANCE main = ProcessMainModule(pid);
  if (main) list.push_back(main);
  for (auto& m : S().modules)
    if (m.process == pid && m.libModule && m.handle != main) list.push_back(m.handle);
  for (HINSTANCE h : list)
    if (!func(h)) return;
}

// found holds the latest comparison; the walk stops at the first match, so a true value is never
// overwritten.
bool IsLibModule(HINSTANCE module) {
  bool found = false;
  EnumModules([&](HINSTANCE h) {
    found = h == module;
    return !found;
  });
  return found;
}

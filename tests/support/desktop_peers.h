// Peers for the desktop clipboard tests: a private Xvfb display, programs that run in the
// background (xclip serving a selection, LibreOffice Calc), a program run to its end while the
// test process keeps serving its own display connection, and a raw X client that owns the
// CLIPBOARD selection and answers as a test scripts it, misbehaving on purpose.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

// An Xvfb server on a display number it picks itself (-displayfd), for as long as the object
// lives. Error() says why it could not be started.
class TXvfb {
 public:
  TXvfb();
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// A program started in the background with the current environment and no input or output;
// ended (SIGTERM, then waited for) when the object goes away.
class TBackgroundProgram {
 public:
  TBackgroundProgram(const std::string& program, const std::vector<std::string>& args);
  ~TBackgroundProgram();
  TBackgroundProgram(const TBackgroundProgram&) = delete;
  TBackgroundProgram& operator=(const TBackgroundProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // False once it has ended.
  bool Running();
  void Stop();

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// Runs Program to its end, calling Idle every few milliseconds meanwhile (the test process
// answers the program's requests from there).
ProgramResult RunProgramServing(const std::string& program, const std::vector<std::string>& args,
                                const std::function<void()>& idle);

// True while process Pid exists and is not a zombie.
bool ProcessAlive(pid_t pid);

// Another program on the display that owns the CLIPBOARD selection and answers each request
// as scripted, on a thread of its own (the test's thread waits inside the bridge meanwhile).
class TX11Owner {
 public:
  enum TAction {
    aAnswer,          // the property gets Type/Format/Bytes
    aRefuse,          // SelectionNotify with property None
    aIgnore,          // no answer at all
    aIncrThenVanish,  // starts an INCR transfer, then closes its connection
    aLoseSelection,   // another window of this program takes the selection, no answer
  };
  struct TReply {
    TAction Action = aAnswer;
    std::string Type;  // the property's type, by name
    int Format = 8;
    std::string Bytes;
  };

  // Connects to Display and takes the selection; it reads no request before Start.
  explicit TX11Owner(const std::string& display);
  ~TX11Owner();
  TX11Owner(const TX11Owner&) = delete;
  TX11Owner& operator=(const TX11Owner&) = delete;

  bool Ok() const { return ok_; }
  // Scripts the answer to a target; a target without a script is refused. Before Start.
  void On(const std::string& target, const TReply& reply) { replies_[target] = reply; }
  // Answers requests from now on, on its own thread.
  void Start();
  // The 32-bit atom list naming Targets, as a TARGETS answer carries it.
  std::string AtomList(const std::vector<std::string>& targets);

 private:
  void Run();
  unsigned Atom(const std::string& name);
  std::string Name(unsigned atom);

  struct TConnection;
  TConnection* c_ = nullptr;
  bool ok_ = false;
  std::map<std::string, TReply> replies_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

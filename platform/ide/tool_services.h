// The environment's tool services as design-time packages reach them: the module (unit) of
// each open form and its source editor, read and written through readers and writers over
// the source text. The stand-in keeps each module's source as text that tests set and read.
#pragma once

#include <map>
#include <memory>

#include "rtl/strings.h"

// Reads the source from any position.
class TEditReader {
 public:
  explicit TEditReader(const String& Text) : text_(Text) {}
  // Copies up to Count characters starting at Position into Buffer; returns how many.
  int GetText(int Position, char* Buffer, int Count) const;

 private:
  const String& text_;
};

// Changes the source going forwards: copy up to a position, delete up to a position, insert.
class TEditWriter {
 public:
  explicit TEditWriter(String& Text) : text_(Text), original_(Text) {}
  // The text changes when the writer is released: what was not copied yet is copied.
  ~TEditWriter();
  TEditWriter(const TEditWriter&) = delete;
  TEditWriter& operator=(const TEditWriter&) = delete;
  // Copies the original text from the current position up to Position.
  void CopyTo(int Position);
  // Skips the original text from the current position up to Position.
  void DeleteTo(int Position);
  void Insert(const String& Text);
  int CurrentPos() const { return pos_; }

 private:
  String& text_;
  String original_;
  String out_;
  int pos_ = 0;
};

// The source editor of one module.
class TEditorInterface {
 public:
  explicit TEditorInterface(String& Source) : source_(Source) {}
  std::unique_ptr<TEditReader> CreateReader() { return std::make_unique<TEditReader>(source_); }
  std::unique_ptr<TEditWriter> CreateWriter() { return std::make_unique<TEditWriter>(source_); }

 private:
  String& source_;
};

// The module of one form: its file name and, while open in the editor, its source editor.
class TModuleInterface {
 public:
  TModuleInterface(const String& FileName, const String& Source, bool HasEditor);
  const String& FileName() const { return fileName_; }
  // Nil when the module's source is not open in an editor.
  TEditorInterface* GetEditorInterface() { return hasEditor_ ? &editor_ : nullptr; }
  const String& Source() const { return source_; }
  void SetSource(const String& Value) { source_ = Value; }

 private:
  String fileName_;
  String source_;
  bool hasEditor_;
  TEditorInterface editor_;
};

class TToolServices {
 public:
  // The module of the form named FormName (case-blind), or nil.
  TModuleInterface* GetModuleInterface(const String& FormName);
  // Opens (or replaces) the module of form FormName with Source; HasEditor false stands for a
  // module whose source is not open.
  TModuleInterface* AddModule(const String& FormName, const String& FileName, const String& Source,
                              bool HasEditor = true);
  void RemoveModule(const String& FormName);
  void Clear() { modules_.clear(); }

 private:
  std::map<String, std::unique_ptr<TModuleInterface>> modules_;
};

// The environment's single instance.
TToolServices* GetToolServices();
inline TToolServices* ToolServices() { return GetToolServices(); }

// The format model: a format is a small component standing for one clipboard format in one
// direction. Incoming formats turn an offered data object into a neutral data object (cells,
// link, file list); outgoing formats render a neutral data object into a storage medium. A
// controller keeps its formats in two ordered lists (TkuvFormats); the order is the priority.
//
// Formats are child components of their controller in the form file. All of this runs on the
// main thread.
#pragma once

#include <functional>
#include <vector>

#include "com/unknown.h"
#include "ole/ole2.h"
#include "transfer/format_types.h"
#include "transfer/transfer_error.h"
#include "vcl/component.h"

class TStrings;

extern const TEnumInfo TkuvDataViewAspectInfo;
extern const TEnumInfo TkuvTypeOfMediumInfo;
extern const TEnumInfo TkuvPasteSpecialFlagInfo;

// The 22 predefined clipboard formats by name ("CF_TEXT" = 1 ... "CF_DSPENHMETAFILE" = 142).
const TIdentMap& StandardFormatNames();

// One clipboard format in one direction: one FORMATETC. Detached (no controller) after
// creation; attaching appends it to its controller's list of its direction.
class TkuvFormat : public TComponent {
  KUV_CLASS(TkuvFormat, TComponent)
 public:
  explicit TkuvFormat(TComponent* AOwner);
  ~TkuvFormat() override;

  // True when FormatEtc names this clipboard format and aspect and shares a medium with it
  // (or both ask for TYMED_NULL); ptd and lindex are not compared.
  virtual bool ValidFormatEtc(const FORMATETC& FormatEtc) const;
  // The FORMATETC this format stands for (ptd nil).
  FORMATETC FormatEtc() const;

  // dIn for incoming, dOut for outgoing format classes; EkuvError naming the class otherwise.
  static TkuvDirection Direction(TClass FormatClass);
  TkuvDirection Direction() const { return Direction(ClassType()); }

  TComponent* Controller() const { return controller_; }
  // Moves the format to the end of Value's list of its direction (nil detaches). Value must be
  // a TkuvController.
  void SetController(TComponent* Value);

  void SetParentComponent(TComponent* Value) override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override;

  // Published in descendants.
  TkuvDataViewAspect Aspect() const;
  void SetAspect(TkuvDataViewAspect Value);
  // The stored name, or the standard name of ClipFormat when none is stored.
  String FormatName() const;
  // A standard name sets ClipFormat and clears the stored name; any other name is stored and
  // registered (not while the format itself is designed, where ClipFormat becomes 0).
  void SetFormatName(const String& Value);
  TkuvTypeOfMediums Mediums() const;
  void SetMediums(TkuvTypeOfMediums Value);

  DWORD FormatAspect() const { return formatAspect_; }
  void SetFormatAspect(DWORD Value) { formatAspect_ = Value; }
  UINT ClipFormat() const { return clipFormat_; }
  void SetClipFormat(UINT Value) { clipFormat_ = Value; }
  Integer FormatIndex() const { return formatIndex_; }
  void SetFormatIndex(Integer Value) { formatIndex_ = Value; }
  DWORD FormatTymed() const { return formatTymed_; }
  void SetFormatTymed(DWORD Value) { formatTymed_ = Value; }

 private:
  DWORD formatAspect_ = DVASPECT_CONTENT;
  String name_;
  UINT clipFormat_ = 0;
  TComponent* controller_ = nullptr;
  TargetDeviceSlot ptd_;
  Integer formatIndex_ = -1;
  DWORD formatTymed_ = TYMED_HGLOBAL;
};

using TkuvFormatClass = TClass;

// Base of every incoming format.
class TkuvInCustomFormat : public TkuvFormat {
  KUV_CLASS(TkuvInCustomFormat, TkuvFormat)
 public:
  explicit TkuvInCustomFormat(TComponent* AOwner);

  // The offered data object as a neutral data object, or nil when it cannot be converted.
  virtual ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) = 0;

  // Settings for the Paste Special dialog.
  const String& PasteSpecialName() const { return pasteSpecialName_; }
  void SetPasteSpecialName(const String& Value) { pasteSpecialName_ = Value; }
  const String& PasteSpecialResult() const { return pasteSpecialResult_; }
  void SetPasteSpecialResult(const String& Value) { pasteSpecialResult_ = Value; }
  TkuvPasteSpecialFlags PasteSpecialFlags() const;
  void SetPasteSpecialFlags(TkuvPasteSpecialFlags Value);
  DWORD PasteSpecialOleFlags() const { return pasteSpecialFlags_; }
  TkuvPasteSpecialLinkTypeRange PasteSpecialLinkType() const { return pasteSpecialLinkType_; }
  void SetPasteSpecialLinkType(TkuvPasteSpecialLinkTypeRange Value);

 protected:
  using TGlobalReader = std::function<ComPtr<IUnknown>(const void* Block, size_t Size)>;
  // Gets this format's medium from DataObject and, when it is global memory, calls Read with
  // the locked block and its size; the block is unlocked and the medium released whatever
  // happens. Nil when the object lacks the format or offers no global memory.
  ComPtr<IUnknown> ReadGlobalData(const ComPtr<IDataObject>& DataObject,
                                  const TGlobalReader& Read);
  // The same for another FORMATETC than the format's own (a second format it looks at).
  static ComPtr<IUnknown> ReadGlobalData(const ComPtr<IDataObject>& DataObject, FORMATETC Format,
                                         const TGlobalReader& Read);

 private:
  String pasteSpecialName_ = "%s";
  String pasteSpecialResult_ = "%s";
  DWORD pasteSpecialFlags_ = 0;
  TkuvPasteSpecialLinkTypeRange pasteSpecialLinkType_ = 0;
};

// Base of every outgoing format.
class TkuvOutCustomFormat : public TkuvFormat {
  KUV_CLASS(TkuvOutCustomFormat, TkuvFormat)
 public:
  explicit TkuvOutCustomFormat(TComponent* AOwner);

  // Renders Data into Medium for FormatEtc. GetHere: the caller supplied the medium. S_OK when
  // rendered; any other result lets the data object try the next matching format.
  virtual HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc,
                          STGMEDIUM& Medium, bool GetHere) = 0;

  // The display style this format asks for when values are turned into text.
  const String& DisplayStyle() const { return displayStyle_; }
  void SetDisplayStyle(const String& Value) { displayStyle_ = Value; }

 protected:
  using TGlobalWriter = std::function<void(void* Block, size_t Size)>;
  // Puts global memory in Medium and calls Fill with it locked and its usable size: a new
  // block of NewSize bytes, or with GetHere the caller's own block (its whole size). The block is unlocked
  // whatever happens; a new block is freed again (and Medium emptied) when Fill fails.
  static void WriteGlobalData(STGMEDIUM& Medium, bool GetHere, size_t NewSize, const TGlobalWriter& Fill);

 private:
  String displayStyle_;
};

using TkuvSetDataEvent = std::function<void(TObject* Sender, const ComPtr<IDataObject>& DataObject,
                                            ComPtr<IUnknown>& Data)>;
using TkuvGetDataEvent =
    std::function<void(TObject* Sender, const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc,
                       STGMEDIUM& Medium, bool GetHere, HRESULT& Result)>;

// The user-defined incoming format: the application converts in OnSetData.
class TkuvInFormat : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInFormat, TkuvInCustomFormat)
 public:
  explicit TkuvInFormat(TComponent* AOwner);
  static void Publish(TPublisher<TkuvInFormat>& p);

  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;

  TkuvSetDataEvent OnSetData;
};

// The user-defined outgoing format: the application renders in OnGetData.
class TkuvOutFormat : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutFormat, TkuvOutCustomFormat)
 public:
  explicit TkuvOutFormat(TComponent* AOwner);
  static void Publish(TPublisher<TkuvOutFormat>& p);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;

  TkuvGetDataEvent OnGetData;
};

// The private tag: "KUV" with TYMED_NULL and the application's window handle as lindex (set
// by the controller unit, which creates the one instance of the process). Drag
// data objects of the package list it last so that a target recognises drags of its own
// application.
class TkuvTagFormat : public TkuvFormat {
  KUV_CLASS(TkuvTagFormat, TkuvFormat)
 public:
  explicit TkuvTagFormat(TComponent* AOwner);
};

// Formats in priority order; does not own them. Offers the run-time library list's
// operations that the package uses.
class TkuvFormatList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (n)" outside 0..Count-1.
  TkuvFormat* GetFormat(int Index) const;
  TkuvFormat* operator[](int Index) const { return GetFormat(Index); }
  int Add(TkuvFormat* Format);
  void Insert(int Index, TkuvFormat* Format);
  void Delete(int Index);
  // Removes the first occurrence; returns its former index or -1.
  int Remove(TkuvFormat* Format);
  int IndexOf(const TkuvFormat* Format) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<TkuvFormat*> items_;
};

// A controller's two format lists: kPaste and kTarget share the in list, kCopy and kSource the
// out list. Destroying the collection destroys every format still listed.
class TkuvFormats : public TPersistent {
  KUV_CLASS(TkuvFormats, TPersistent)
 public:
  explicit TkuvFormats(TComponent* Controller);
  ~TkuvFormats() override;

  TkuvFormatList* FormatList(TkuvDirection Direction) const;
  TkuvFormatList* FormatList(TkuvKind Kind) const { return FormatList(KindDirection(Kind)); }
  TComponent* Controller() const { return controller_; }

  // Rebuilds both lists with new formats of the source's classes (default property values),
  // owned by this controller.
  void Assign(TPersistent* Source) override;
  // Adds "Default": which of the two lists were empty when the form was stored, so that
  // loading creates the controller's default formats for them.
  void DefineProperties(TFiler* Filer) override;

 protected:
  TPersistent* GetOwner() override { return controller_; }

  // Creates the default formats of Direction that the controller names by class.
  void CreateDefaultFormats(TkuvDirection Direction);

 private:
  bool DefaultNeeded() const;
  void ReadDefault(TReader* Reader);
  void WriteDefault(TWriter* Writer);

  TComponent* controller_;
  TkuvFormatList* lists_[2];
};

// The formats of a controller, or nil when Component is not a TkuvController. The controller
// unit installs the look-up, so that the format model does not depend on controls.
using TkuvControllerFormatsFunc = TkuvFormats* (*)(TComponent* Component);
extern TkuvControllerFormatsFunc kuvControllerFormats;
// The classes among a controller's default formats of a direction (GetDefaultFormats).
using TkuvDefaultFormatClassesFunc = std::vector<TClass> (*)(TComponent* Controller,
                                                              TkuvDirection Direction);
extern TkuvDefaultFormatClassesFunc kuvDefaultFormatClasses;

// Installed by the design-time package: registers format classes with the IDE.
using TkuvRFProc = std::function<void(const std::vector<TClass>& FormatClasses)>;
extern TkuvRFProc kuvRFProc;

// Hands FormatClasses to kuvRFProc; EkuvError "kuvRFProc" when no hook is installed.
void RegisterFormats(const std::vector<TClass>& FormatClasses);

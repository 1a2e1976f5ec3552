#include "pipeline.h"

#include <cmath>
#include <cstring>

#include "cell_text.h"
#include "cells/cells_format.h"
#include "clip_error.h"
#include "formats/biff_formats.h"
#include "formats/html_format.h"
#include "formats/number_formats.h"
#include "formats/rtf_format.h"
#include "formats/text_formats.h"
#include "formats/virtual_file_formats.h"
#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"
#include "transfer/controller.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"

namespace {

// The format classes this program carries, registered as an application registers the
// classes its form files name, so that the controller's default names resolve.
void RegisterFormatClasses() {
  static const bool registered = [] {
    RegisterClasses({TkuvInCells::StaticClass(), TkuvInBiff8::StaticClass(),
                     TkuvInBiff5::StaticClass(), TkuvInUnicodeText::StaticClass(),
                     TkuvInText::StaticClass(), TkuvOutBiff8::StaticClass(),
                     TkuvOutRtf::StaticClass(), TkuvOutUnicodeText::StaticClass(),
                     TkuvOutText::StaticClass(), TkuvOutCells::StaticClass(),
                     TkuvInHtml::StaticClass(), TkuvOutHtml::StaticClass(),
                     TkuvInFileContents::StaticClass(), TkuvInOEMessage::StaticClass()});
    return true;
  }();
  (void)registered;
}

std::string ExceptionText(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

// Reads a table's values in place when it is the package's own, through copies otherwise;
// either way a stored varNull reads as Unassigned, as GetValue gives it.
class TCellReader {
 public:
  explicit TCellReader(IkuvCells* cells) : cells_(cells), own_(dynamic_cast<TkuvCells*>(cells)) {}
  // The value at (Col, Row), which must lie in the table (callers walk its rows and columns):
  // our own cells are read without a check per cell.
  const Variant& operator()(Integer col, Integer row) {
    if (!own_) return copy_ = cells_->GetValue(col, row);
    const Variant& v = own_->ColumnValues(col)[own_->CellsRow(row)];
    return v.VType() == varNull ? kUnassigned : v;
  }

 private:
  static inline const Variant kUnassigned;
  IkuvCells* cells_;
  TkuvCells* own_;
  Variant copy_;
};

// Spreadsheet number formats (display style "Biff8") for the column's values: a date format
// for a column of dates (a time format for times of day alone), a money format for a column
// of money; Unassigned (General) otherwise. A column that mixes them with plain numbers keeps
// General, which shows the numbers as they are: the workbook writer gives each date and each
// amount a cell format of its own.
Variant SpreadsheetFormatFor(IkuvCells* cells, Integer col) {
  bool dates = false, money = false, numbers = false, timeOfDay = false, days = false;
  TCellReader value(cells);
  const Integer rows = cells->RowCount();
  for (Integer r = 0; r < rows; ++r) {
    const Variant& v = value(col, r);
    switch (v.VType()) {
      case varDate: {
        dates = true;
        const double d = v.AsDate();
        const bool whole = d == std::floor(d);
        if (!whole) timeOfDay = true;
        if (whole || d < 0 || d >= 1) days = true;
        break;
      }
      case varCurrency: money = true; break;
      case varSmallint: case varInteger: case varSingle: case varDouble: case varByte: numbers = true; break;
      default: break;
    }
  }
  if (numbers) return Variant();
  if (dates) return Variant(!days ? "hh:mm:ss" : timeOfDay ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd");
  // Money without a currency of its own is the locale's.
  if (money) return Variant(LocaleMoneyFormat());
  return Variant();
}

// The control's contents as the application hands them to its outgoing formats: the same
// values and column layout, plus a spreadsheet number format for each date or money column.
// With Consume the values move from Cells (left without rows) when they are our own cells.
ComPtr<IkuvCells> WithSpreadsheetFormats(const ComPtr<IkuvCells>& cells, bool consume) {
  const Integer cols = cells->ColCount(), rows = cells->RowCount();
  ComPtr<IkuvColumnarCells> columnar = cells.As<IkuvColumnarCells>();
  ComPtr<IkuvHeadedCells> headed = cells.As<IkuvHeadedCells>();
  auto* own = consume ? dynamic_cast<TkuvCells*>(cells.get()) : nullptr;
  const Integer madeRows = own ? 0 : rows;
  TkuvHeadedCells* headedOut = headed ? new TkuvHeadedCells(cols, madeRows) : nullptr;
  TkuvColumnarCells* out = headedOut ? headedOut : new TkuvColumnarCells(cols, madeRows);
  ComPtr<IkuvCells> result(out->AsColumnar());
  // The number formats are decided from the values before they move; a column that has a
  // spreadsheet format of its own (a workbook's currency, a time) keeps it.
  std::vector<Variant> formats, texts;
  for (Integer c = 0; c < cols; ++c) {
    Variant own = columnar ? columnar->GetDisplayFormat(c, "Biff8") : Variant();
    formats.push_back(own.IsEmpty() ? SpreadsheetFormatFor(cells.get(), c) : own);
    texts.push_back(columnar ? columnar->GetDisplayFormat(c, "Text") : Variant());
  }
  TCellReader value(cells.get());
  if (own) out->SwapRows(*own);
  for (Integer c = 0; c < cols; ++c) {
    if (!own)
      for (Integer r = 0; r < rows; ++r) out->SetValue(c, r, value(c, r));
    if (columnar) {
      out->SetWidth(c, columnar->GetWidth(c));
      out->SetAlignment(c, columnar->GetAlignment(c));
    }
    if (headedOut) headedOut->SetTitle(c, headed->GetTitle(c));
    const Variant& format = formats[static_cast<size_t>(c)];
    if (!format.IsEmpty()) out->SetDisplayFormat(c, "Biff8", format);
    const Variant& text = texts[static_cast<size_t>(c)];
    if (!text.IsEmpty()) out->SetDisplayFormat(c, "Text", text);
  }
  if (columnar) out->SetFont(columnar->GetFont());
  return result;
}

// The data object of the program that opened the file: each format in a block of global
// memory, handed to consumers as it is, owned by this object (pUnkForRelease), as a program
// shares its data instead of copying it for every request.
class TOfferedBlocks : public TInterfaced<IDataObject> {
 public:
  void Add(CLIPFORMAT format, const TClipOffer& offer) {
    formats_.push_back({MakeFormatEtc(format), offer.Block, offer.Render});
  }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    const TOffered* offered = nullptr;
    HRESULT hr = Find(format, &offered);
    if (FAILED(hr)) return hr;
    medium->tymed = TYMED_HGLOBAL;
    if (offered->render) {
      // A block of the consumer's own.
      medium->hGlobal = offered->render();
      if (!medium->hGlobal) {
        medium->tymed = TYMED_NULL;
        return E_OUTOFMEMORY;
      }
      return S_OK;
    }
    medium->hGlobal = offered->block.get();
    medium->pUnkForRelease = this;
    AddRef();
    return S_OK;
  }
  HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    const TOffered* offered = nullptr;
    HRESULT hr = Find(format, &offered);
    if (FAILED(hr)) return hr;
    if (medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    TSharedBlock block = offered->block;
    if (offered->render) {
      block = TSharedBlock(offered->render(), [](void* h) { GlobalFree(h); });
      if (!block) return E_OUTOFMEMORY;
    }
    const size_t size = GlobalSize(block.get());
    if (GlobalSize(medium->hGlobal) < size) return STG_E_MEDIUMFULL;
    void* to = GlobalLock(medium->hGlobal);
    if (!to) return DV_E_STGMEDIUM;
    std::memcpy(to, GlobalLock(block.get()), size);
    GlobalUnlock(block.get());
    GlobalUnlock(medium->hGlobal);
    return S_OK;
  }
  HRESULT QueryGetData(const FORMATETC* format) override {
    const TOffered* offered = nullptr;
    return Find(format, &offered);
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* canonical) override {
    if (!format || !canonical) return E_INVALIDARG;
    *canonical = *format;
    canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    if (!enumerator) return E_INVALIDARG;
    *enumerator = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    for (const TOffered& f : formats_) list.push_back(f.format);
    return CreateFormatEnumerator(static_cast<ULONG>(list.size()), list.data(), enumerator);
  }
  HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD* connection) override {
    if (connection) *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  struct TOffered {
    FORMATETC format;
    TSharedBlock block;
    std::function<HGLOBAL()> render;
  };
  // The offered format that answers Format, or the error saying which field did not match.
  HRESULT Find(const FORMATETC* format, const TOffered** found) const {
    *found = nullptr;
    if (!format) return E_INVALIDARG;
    HRESULT why = DV_E_FORMATETC;
    for (const TOffered& f : formats_) {
      if (f.format.cfFormat != format->cfFormat) continue;
      if (f.format.dwAspect != format->dwAspect) {
        why = DV_E_DVASPECT;
      } else if (f.format.lindex != format->lindex) {
        why = DV_E_LINDEX;
      } else if (!(format->tymed & TYMED_HGLOBAL)) {
        why = DV_E_TYMED;
      } else {
        *found = &f;
        return S_OK;
      }
    }
    return why;
  }
  std::vector<TOffered> formats_;
};

}  // namespace

struct TClipPipeline::TImpl {
  TPipelineOptions Options;
  TForm* Form = nullptr;
  TCustomControl* Control = nullptr;
  TkuvWinControl* Controller = nullptr;
  std::vector<TListedFormat> In, Out;
  std::vector<TkuvInCustomFormat*> InFormats;  // parallel to In; nil for classes not here
  // What the last paste delivered.
  bool Pasted = false;
  ComPtr<IUnknown> PastedData;
  // The control's contents, handed to the outgoing formats on copy.
  ComPtr<IUnknown> Contents;
  // Exceptions the controller handed to the application during the last step.
  std::vector<std::string> Errors;

  void Trace(const std::string& line) const {
    if (Options.Trace) Options.Trace(line);
  }

  // Creates the formats the controller names for Direction, in order.
  void CreateFormats(TkuvDirection direction, std::vector<TListedFormat>& listed) {
    TStringList names;
    Controller->GetDefaultFormats(direction, &names);
    // HTML tables are not among the controller's defaults; kuvclip adds them. Incoming, the
    // table goes ahead of plain text: spreadsheet programs on the desktop offer no workbook,
    // and their HTML carries each cell's type (sdval, sdnum) where their text has none; the
    // workbook and the private cells format still come first. Outgoing, it is offered last.
    if (direction == dIn) {
      const int text = names.IndexOf("TkuvInUnicodeText");
      names.Insert(text >= 0 ? text : names.Count(), "TkuvInHtml");
    } else {
      names.Add("TkuvOutHtml");
    }
    // Under UTF-8 the 8-bit text loses nothing and is read as it lies, while the clipboard
    // makes Unicode text from it by converting the whole: the 8-bit text comes first.
    const int unicode = names.IndexOf("TkuvInUnicodeText"), ansi = names.IndexOf("TkuvInText");
    if (direction == dIn && GetACP() == CP_UTF8 && unicode >= 0 && ansi > unicode) names.Move(ansi, unicode);
    for (int i = 0; i < names.Count(); ++i) {
      TListedFormat entry;
      entry.ClassName = names.Get(i);
      TClass cls = GetClass(names.Get(i));
      TkuvFormat* format = nullptr;
      if (cls && cls->CanCreateComponent())
        format = dynamic_cast<TkuvFormat*>(cls->CreateComponent(Form));
      if (format) {
        // Named after its class without the T; "CompName" of the cells it makes says so.
        format->SetName(entry.ClassName.substr(1));
        if (auto* text = dynamic_cast<TkuvInText*>(format)) text->SetPlainText(Options.PlainText);
        format->SetController(Controller);
        entry.FormatName = format->FormatName();
      }
      if (direction == dIn) InFormats.push_back(dynamic_cast<TkuvInCustomFormat*>(format));
      listed.push_back(entry);
    }
  }
};

TClipPipeline::TClipPipeline(const TPipelineOptions& options) : impl_(new TImpl) {
  TImpl& m = *impl_;
  m.Options = options;
  RegisterFormatClasses();
  m.Form = new TForm(nullptr);
  m.Control = new TCustomControl(m.Form);
  m.Control->SetParent(m.Form);
  m.Control->SetBounds(0, 0, 320, 200);
  m.Controller = new TkuvWinControl(m.Form);
  m.CreateFormats(dIn, m.In);
  m.CreateFormats(dOut, m.Out);
  m.Controller->OnSetDataPaste = [&m](TObject*, const ComPtr<IUnknown>& data) {
    m.Pasted = true;
    m.PastedData = data;
  };
  m.Controller->OnGetDataOut = [&m](TObject*, TkuvOutKind, ComPtr<IUnknown>& data) {
    data = m.Contents;
  };
  m.Controller->SetControl(m.Control);
  Application->OnException = [&m](TObject*, const std::exception& e) {
    m.Errors.push_back(ExceptionText(e));
  };
  m.Form->Show();
  m.Form->HandleNeeded();
}

TClipPipeline::~TClipPipeline() {
  // Nothing stays on the clipboard of a program that ends: no flush, no data object that
  // points at a destroyed controller.
  OleSetClipboard(nullptr);
  Application->OnException = nullptr;
  delete impl_->Form;
  kuvCntrrFinalize();
}

void TClipPipeline::OfferOnClipboard(const std::vector<TClipOffer>& offers) {
  ComPtr<TOfferedBlocks> data(new TOfferedBlocks);
  std::string names;
  for (const TClipOffer& o : offers) {
    data->Add(ClipboardFormatOf(o.FormatName), o);
    names += (names.empty() ? "" : ", ") + o.FormatName + " (" + std::to_string(o.Size()) +
             " bytes)";
  }
  HRESULT hr = OleSetClipboard(data.get());
  if (FAILED(hr)) throw EClipError("clipboard", SysErrorMessage(hr));
  impl_->Trace("offered on the clipboard: " + names);
}

std::vector<TListedFormat> TClipPipeline::IncomingFormats() {
  TImpl& m = *impl_;
  std::vector<TListedFormat> result = m.In;
  ComPtr<IDataObject> clip;
  OleGetClipboard(clip.Put());
  TkuvFormatList accepting;
  if (clip && m.Controller->AcceptableDataObject(clip, kPaste, true, false, &accepting))
    for (size_t i = 0; i < result.size(); ++i)
      result[i].Accepts = m.InFormats[i] && accepting.IndexOf(m.InFormats[i]) >= 0;
  return result;
}

std::vector<TListedFormat> TClipPipeline::OutgoingFormats() { return impl_->Out; }

ComPtr<IkuvCells> TClipPipeline::Paste(const std::string& source) {
  TImpl& m = *impl_;
  std::vector<TListedFormat> incoming = IncomingFormats();
  std::string chosen;
  for (const TListedFormat& f : incoming)
    if (f.Accepts) {
      chosen = f.ClassName;
      break;
    }
  if (chosen.empty()) throw EClipError(source, "no incoming format of the controller accepts its data");
  m.Trace("paste: " + chosen + " accepts it first and converts it");
  m.Pasted = false;
  m.PastedData = nullptr;
  m.Errors.clear();
  SendMessage(m.Control->Handle(), WM_PASTE, 0, 0);
  if (!m.Errors.empty()) {
    const char* what = chosen.compare(0, 9, "TkuvInBif") == 0 ? "damaged workbook: "
                       : chosen == "TkuvInCells"           ? "damaged cells block: "
                                                           : "cannot be read: ";
    throw EClipError(source, what + m.Errors.front());
  }
  if (!m.Pasted) throw EClipError(source, "the controller pasted nothing");
  ComPtr<IkuvCells> cells = m.PastedData.As<IkuvCells>();
  if (!cells && chosen == "TkuvInHtml") {
    // HTML without a table (a browser's paragraph): the text offered beside it is pasted,
    // as Paste Special would paste it when the user picks the next format.
    for (size_t i = 0; i < incoming.size() && !cells; ++i) {
      if (!incoming[i].Accepts || incoming[i].ClassName == chosen || !m.InFormats[i]) continue;
      ComPtr<IDataObject> clip;
      if (FAILED(OleGetClipboard(clip.Put())) || !clip) break;
      m.Trace("paste: " + chosen + " found no table; " + incoming[i].ClassName + " converts it");
      chosen = incoming[i].ClassName;
      try {
        cells = m.InFormats[i]->SetData(clip).As<IkuvCells>();
      } catch (const std::exception& e) {
        throw EClipError(source, "cannot be read: " + ExceptionText(e));
      }
    }
  }
  if (!cells) throw EClipError(source, "holds no table (" + chosen + " made nothing of it)");
  m.Trace("pasted: " + std::to_string(cells->ColCount()) + " columns x " +
          std::to_string(cells->RowCount()) + " rows");
  return cells;
}

void TClipPipeline::Copy(const ComPtr<IkuvCells>& cells, bool forSpreadsheet, bool consume) {
  TImpl& m = *impl_;
  m.Contents = forSpreadsheet ? WithSpreadsheetFormats(cells, consume) : cells;
  m.Errors.clear();
  SendMessage(m.Control->Handle(), WM_COPY, 0, 0);
  if (!m.Errors.empty()) throw EClipError("copy", m.Errors.front());
  std::string names;
  for (const std::string& n : ClipboardFormats()) names += (names.empty() ? "" : ", ") + n;
  m.Trace("copy: the clipboard offers " + names);
}

std::vector<std::string> TClipPipeline::ClipboardFormats() {
  std::vector<std::string> names;
  ComPtr<IDataObject> clip;
  if (FAILED(OleGetClipboard(clip.Put())) || !clip) return names;
  ComPtr<IEnumFORMATETC> e;
  if (FAILED(clip->EnumFormatEtc(DATADIR_GET, e.Put())) || !e) return names;
  FORMATETC f;
  ULONG fetched = 0;
  while (names.size() < 1000 && e->Next(1, &f, &fetched) == S_OK && fetched == 1)
    names.push_back(ClipboardFormatName(f.cfFormat));
  return names;
}

TClipboardData::TClipboardData(STGMEDIUM& medium) : medium_(medium) {
  medium = STGMEDIUM{};
  if (medium_.tymed == TYMED_HGLOBAL) {
    data_ = static_cast<const char*>(GlobalLock(medium_.hGlobal));
    if (!data_) result_ = DV_E_STGMEDIUM;
    size_ = data_ ? GlobalSize(medium_.hGlobal) : 0;
    return;
  }
  result_ = ReadMediumBytes(medium_, copy_);
  data_ = copy_.data();
  size_ = copy_.size();
}

TClipboardData::~TClipboardData() {
  if (medium_.tymed == TYMED_HGLOBAL && data_) GlobalUnlock(medium_.hGlobal);
  ReleaseStgMedium(&medium_);
}

std::unique_ptr<TClipboardData> TClipPipeline::ReadClipboard(const std::string& format,
                                                             const std::string& target) {
  TImpl& m = *impl_;
  ComPtr<IDataObject> clip;
  if (FAILED(OleGetClipboard(clip.Put())) || !clip) throw EClipError(target, "the clipboard is empty");
  FORMATETC fe = MakeFormatEtc(ClipboardFormatOf(format));
  STGMEDIUM medium;
  m.Errors.clear();
  HRESULT hr = clip->GetData(&fe, &medium);
  if (FAILED(hr))
    throw EClipError(target, "cannot hold the table as " + format + ": " +
                                 (m.Errors.empty() ? SysErrorMessage(hr) : m.Errors.front()));
  auto data = std::make_unique<TClipboardData>(medium);
  if (FAILED(data->Result()))
    throw EClipError(target, "reading " + format + ": " + SysErrorMessage(data->Result()));
  m.Trace("rendered: " + format + " (" + std::to_string(data->Size()) + " bytes)");
  return data;
}

void CheckSpreadsheetCanHold(const ComPtr<IkuvCells>& cells, const std::string& target) {
  TCellReader value(cells.get());
  const Integer cols = cells->ColCount(), rows = cells->RowCount();
  for (Integer c = 0; c < cols; ++c) {
    for (Integer r = 0; r < rows; ++r) {
      const Variant& v = value(c, r);
      switch (v.VType()) {
        case varEmpty: case varNull: case varString: case varBoolean: case varDate: case varCurrency:
        case varSmallint: case varInteger: case varSingle: case varDouble: case varByte:
          break;
        default:
          throw EClipError(target, "cannot hold the table: row " + std::to_string(r + 1) + ", column " +
                                       std::to_string(c + 1) + " holds a value of type " + CellTypeName(v.VType()) +
                                       ", which a BIFF8 worksheet has no record for");
      }
    }
  }
}

#include "pipeline.h"

#include "cell_text.h"
#include "cells/cells_format.h"
#include "clip_error.h"
#include "formats/biff_formats.h"
#include "formats/html_format.h"
#include "formats/rtf_format.h"
#include "formats/text_formats.h"
#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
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
                     TkuvInHtml::StaticClass(), TkuvOutHtml::StaticClass()});
    return true;
  }();
  (void)registered;
}

std::string ExceptionText(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

// Spreadsheet number formats (display style "Biff8") for the column's values: a date format
// for a column of dates, a money format for a column of money; Unassigned otherwise.
Variant SpreadsheetFormatFor(IkuvCells* cells, Integer col) {
  bool dates = false, money = false, timeOfDay = false;
  for (Integer r = 0; r < cells->RowCount(); ++r) {
    Variant v = cells->GetValue(col, r);
    if (v.VType() == varDate) {
      dates = true;
      double whole = static_cast<double>(static_cast<int64_t>(v.AsDate()));
      if (v.AsDate() != whole) timeOfDay = true;
    } else if (v.VType() == varCurrency) {
      money = true;
    }
  }
  if (dates) return Variant(timeOfDay ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd");
  // Built-in format 7: "$"#,##0.00_);\("$"#,##0.00\), which spreadsheet readers take as money.
  if (money) return Variant(int32_t{7});
  return Variant();
}

// The control's contents as the application hands them to its outgoing formats: the same
// values and column layout, plus a spreadsheet number format for each date or money column.
ComPtr<IkuvCells> WithSpreadsheetFormats(const ComPtr<IkuvCells>& cells) {
  const Integer cols = cells->ColCount(), rows = cells->RowCount();
  ComPtr<IkuvColumnarCells> columnar = cells.As<IkuvColumnarCells>();
  ComPtr<IkuvHeadedCells> headed = cells.As<IkuvHeadedCells>();
  TkuvHeadedCells* headedOut = headed ? new TkuvHeadedCells(cols, rows) : nullptr;
  TkuvColumnarCells* out = headedOut ? headedOut : new TkuvColumnarCells(cols, rows);
  ComPtr<IkuvCells> result(out->AsColumnar());
  for (Integer c = 0; c < cols; ++c) {
    for (Integer r = 0; r < rows; ++r) out->SetValue(c, r, cells->GetValue(c, r));
    if (columnar) {
      out->SetWidth(c, columnar->GetWidth(c));
      out->SetAlignment(c, columnar->GetAlignment(c));
    }
    if (headedOut) headedOut->SetTitle(c, headed->GetTitle(c));
    Variant format = SpreadsheetFormatFor(cells.get(), c);
    if (!format.IsEmpty()) out->SetDisplayFormat(c, "Biff8", format);
  }
  if (columnar) out->SetFont(columnar->GetFont());
  return result;
}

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
    // HTML tables are not among the controller's defaults; kuvclip lists them last.
    names.Add(direction == dIn ? "TkuvInHtml" : "TkuvOutHtml");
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
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  std::string names;
  for (const TClipOffer& o : offers) {
    data->Add(ClipboardFormatOf(o.FormatName), o.Bytes);
    names += (names.empty() ? "" : ", ") + o.FormatName + " (" + std::to_string(o.Bytes.size()) +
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
  if (!cells) throw EClipError(source, "holds no table (" + chosen + " made nothing of it)");
  m.Trace("pasted: " + std::to_string(cells->ColCount()) + " columns x " +
          std::to_string(cells->RowCount()) + " rows");
  return cells;
}

void TClipPipeline::Copy(const ComPtr<IkuvCells>& cells, bool forSpreadsheet) {
  TImpl& m = *impl_;
  m.Contents = forSpreadsheet ? WithSpreadsheetFormats(cells) : cells;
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

std::string TClipPipeline::ReadClipboard(const std::string& format, const std::string& target) {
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
  std::string bytes;
  hr = ReadMediumBytes(medium, bytes);
  if (FAILED(hr)) throw EClipError(target, "reading " + format + ": " + SysErrorMessage(hr));
  m.Trace("rendered: " + format + " (" + std::to_string(bytes.size()) + " bytes)");
  return bytes;
}

void CheckSpreadsheetCanHold(const ComPtr<IkuvCells>& cells, const std::string& target) {
  for (Integer c = 0; c < cells->ColCount(); ++c) {
    bool dates = false, money = false, numbers = false;
    for (Integer r = 0; r < cells->RowCount(); ++r) {
      Variant v = cells->GetValue(c, r);
      const std::string place = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
      switch (v.VType()) {
        case varEmpty: case varNull: case varString: case varBoolean: break;
        case varDate: dates = true; break;
        case varCurrency: money = true; break;
        case varSmallint: case varInteger: case varSingle: case varDouble: case varByte:
          numbers = true;
          break;
        default:
          throw EClipError(target, "cannot hold the table: " + place + " holds a value of type " +
                                       CellTypeName(v.VType()) +
                                       ", which a BIFF8 worksheet has no record for");
      }
      if ((dates ? 1 : 0) + (money ? 1 : 0) + (numbers ? 1 : 0) > 1)
        throw EClipError(target, "cannot hold the table: column " + std::to_string(c + 1) +
                                     " mixes dates, money and plain numbers, and a BIFF8 column"
                                     " has one number format (first at " + place + ")");
    }
  }
}

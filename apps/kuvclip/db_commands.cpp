/*
 * Opens a table of a SQLite file or a PostgreSQL server in a hidden-from-the-user but shown form,
 * behind a data-aware grid driven by the package's grid controller, and pastes into it or copies
 * from it by sending the grid WM_PASTE or WM_COPY as a user's keystroke would. TDbForm builds the
 * form, data set, source, grid, controller and formats in that order, and collects exceptions
 * raised inside message handling so that each command can check them after its SendMessage.
 * DbPaste and DbCopy close the form before writing any file, then go back to the clipboard
 * pipeline for the output.
 */
#include "db_commands.h"

#include <memory>
#include <vector>

#include "clip_error.h"
#include "db/dbgrids.h"
#include "db/pg_dataset.h"
#include "db/sqlite_dataset.h"
#include "formats/biff_records.h"
#include "grids/db_grid.h"
#include "ole/clipboard.h"
#include "rtl/strings.h"
#include "vcl/forms.h"

namespace {

// Prefers the message of the package's Exception type and falls back to what() for any other
// exception.
std::string ExceptionText(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

// A form with a data-aware grid over one table of a database (a SQLite file or a PostgreSQL
// server), and the grid's controller with its default formats.
class TDbForm {
 public:
  // Every component is owned by the form, so deleting the form in Close frees them all. The
  // formats must exist before SetControl, and the form is shown and its handle created before Open
  // so that the grid can take focus and receive messages.
  TDbForm(const std::string& database, const std::string& table, const TPipelineOptions& options, int lockTimeout = -1)
      : options_(options) {
    form_ = new TForm(nullptr);
    form_->SetBounds(0, 0, 640, 400);
    // An example trace: "host=db1 dbname=shop" gives a TPgDataSet, while "./shop.db" gives a
    // TSQLiteDataSet.
    if (IsServerDatabase(database)) {
      auto* pg = new TPgDataSet(form_);
      pg->SetConnectionString(database);
      pg->SetTableName(table);
      // A negative timeout, such as the default -1, leaves the data set's own lock timeout
      // unchanged. The SQLite branch never uses this value.
      if (lockTimeout >= 0) pg->SetLockTimeout(lockTimeout);
      dataSet_ = pg;
    } else {
      auto* file = new TSQLiteDataSet(form_);
      file->SetDatabaseName(database);
      file->SetTableName(table);
      dataSet_ = file;
    }
    source_ = new TDataSource(form_);
    source_->SetDataSet(dataSet_);
    grid_ = new TDBGrid(form_);
    grid_->SetName("Grid");
    grid_->SetParent(form_);
    grid_->SetBounds(0, 0, 620, 380);
    grid_->SetDataSource(source_);
    controller_ = new TkuvDbGrid(form_);
    CreateFormats(dIn);
    CreateFormats(dOut);
    controller_->SetControl(grid_);
    saved_ = Application->OnException;
    // Exceptions raised while a message is handled go to this handler instead of a dialog, and
    // their texts pile up in errors_. The lambda captures this, so Close puts the saved handler
    // back before the form is deleted.
    Application->OnException = [this](TObject*, const std::exception& e) { errors_.push_back(ExceptionText(e)); };
    form_->Show();
    form_->HandleNeeded();
    try {
      dataSet_->Open();
    } catch (const Exception& e) {
      // A constructor that throws never runs its destructor, so the form is closed here. Without
      // this, the form and the replaced OnException handler would remain.
      Close();
      // The database is named through DatabaseShownAs, so a server's connection string is not
      // repeated as given.
      throw EClipError(DatabaseShownAs(database), "table \"" + table + "\": " + e.Message());
    }
    grid_->SetFocus();
    Application->ProcessMessages();
  }
  ~TDbForm() { Close(); }
  TDbForm(const TDbForm&) = delete;
  TDbForm& operator=(const TDbForm&) = delete;

  TDBGrid* Grid() const { return grid_; }
  TkuvDbGrid* Controller() const { return controller_; }
  TDataSet* DataSet() const { return dataSet_; }
  std::vector<std::string>& Errors() { return errors_; }
  void Trace(const std::string& line) const {
    if (options_.Trace) options_.Trace(line);
  }

 private:
  // Each default format name is looked up as a registered class. A name with no class, a class
  // that cannot create a component, or a component that is not a TkuvFormat is skipped. The
  // component is named after the class with its first character dropped: "TFoo" becomes "Foo".
  void CreateFormats(TkuvDirection direction) {
    TStringList names;
    controller_->GetDefaultFormats(direction, &names);
    for (int i = 0; i < names.Count(); ++i) {
      TClass cls = GetClass(names.Get(i));
      if (!cls || !cls->CanCreateComponent()) continue;
      auto* format = dynamic_cast<TkuvFormat*>(cls->CreateComponent(form_));
      if (!format) continue;
      format->SetName(names.Get(i).substr(1));
      format->SetController(controller_);
    }
  }
  // Close is idempotent because form_ is reset to null, so the constructor's failure path and the
  // destructor can both call it. The process clipboard is emptied before the form's components are
  // deleted.
  void Close() {
    if (!form_) return;
    OleSetClipboard(nullptr);
    Application->OnException = saved_;
    delete form_;
    form_ = nullptr;
  }

  TPipelineOptions options_;
  TForm* form_ = nullptr;
  TDataSet* dataSet_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGrid* grid_ = nullptr;
  TkuvDbGrid* controller_ = nullptr;
  std::function<void(TObject*, const std::exception&)> saved_;
  std::vector<std::string> errors_;
};

// Writes Cells to File from the clipboard, as `convert` writes its output.
void WriteCells(TClipPipeline& pipeline, const ComPtr<IkuvCells>& cells, const std::string& file) {
  // When the output is Biff8, the size check runs before anything is copied, so a table too large
  // for a worksheet fails before the clipboard is touched.
  TClipFileKind kind = FileKindOf(file);
  std::string format = OutputFormatFor(file, kind, "");
  const bool spreadsheet = format == "Biff8";
  if (spreadsheet) CheckSpreadsheetCanHold(cells, file);
  pipeline.Copy(cells, spreadsheet);
  std::unique_ptr<TClipboardData> data = pipeline.ReadClipboard(format, file);
  WriteFileFromClipboard(file, kind, format, data->Data(), data->Size());
}

}  // namespace

bool IsServerDatabase(const std::string& database) {
  // Either URI prefix is a server. Failing that, the leading blanks are skipped, a run of
  // lowercase letters or underscores is read, and a "=" must follow after optional blanks. "
  // dbname = shop" is a server, while "C:\data.db" is a file because 'C' is not lowercase. Empty
  // or all-blank text is a file.
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) return true;
  // A conninfo string starts with a keyword and "=" ("host=db1 dbname=shop").
  size_t i = database.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  size_t start = i;
  while (i < database.size() && ((database[i] >= 'a' && database[i] <= 'z') || database[i] == '_')) ++i;
  if (i == start) return false;
  while (i < database.size() && (database[i] == ' ' || database[i] == '\t')) ++i;
  return i < database.size() && database[i] == '=';
}

std::string DatabaseShownAs(const std::string& database) {
  // A file path is returned unchanged. A server is described by an unowned TPgDataSet that is
  // given the connection string but never opened.
  if (!IsServerDatabase(database)) return database;
  TPgDataSet described(nullptr);
  described.SetConnectionString(database);
  return described.ConnectionDescription();
}

TDbPasteResult DbPaste(const std::string& inFile, const TOfferOptions& offer, const std::string& database,
                       const std::string& table, const std::string& errorsFile, int lockTimeout,
                       const TPipelineOptions& options) {
  TClipFileKind kind = FileKindOf(inFile);
  // The returned kind is discarded. The errors file's name is only passed through FileKindOf
  // before the database is opened.
  if (!errorsFile.empty()) FileKindOf(errorsFile);
  std::vector<TClipOffer> offers = OfferForFile(inFile, kind, offer, nullptr);
  TClipPipeline pipeline(options);
  TDbPasteResult result;
  ComPtr<IkuvCells> failed;
  {
    // The form lives only inside this block. Leaving the block closes it, even when one of the
    // throws below fires.
    TDbForm db(database, table, options, lockTimeout);
    pipeline.OfferOnClipboard(offers);
    TkuvDbGrid* controller = db.Controller();
    // Row failures are counted and written, not shown one by one.
    controller->OnDbSetError = [&db](TObject*, Exception& e, bool) { db.Trace("row failed: " + e.Message()); };
    ComPtr<IkuvCells> kept;
    // The cells the controller is about to paste are kept for the errors file. If they are still
    // null after the paste, no incoming format took the offered data.
    controller->OnDbBeforePaste = [&kept](TObject*, const ComPtr<IkuvCells>& cells, bool&) { kept = cells; };
    // The data set is moved to its last record before the paste.
    db.DataSet()->Last();
    db.Errors().clear();
    // SendMessage is synchronous, so by the time it returns any exception from the paste has been
    // recorded by the OnException handler. Errors are cleared just before, so only this paste's
    // errors are counted.
    SendMessage(db.Grid()->Handle(), WM_PASTE, 0, 0);
    if (!db.Errors().empty()) throw EClipError(inFile, db.Errors().front());
    if (!kept) throw EClipError(inFile, "no incoming format of the controller accepts its data");
    result.Stored = controller->LastPastedCount();
    const std::vector<String>& reasons = controller->LastPasteErrors();
    result.Failed = static_cast<int>(reasons.size());
    if (result.Failed && !errorsFile.empty()) {
      // The failed rows under their titles, with the reason of each in a last column.
      const Integer cols = kept->ColCount();
      // The failed rows are taken to be the last rows of the kept cells. With 10 kept rows and 3
      // reasons, skip is 7, so output rows 0 to 2 read kept rows 7 to 9.
      const Integer skip = kept->RowCount() - static_cast<Integer>(reasons.size());
      auto* out = new TkuvHeadedCells(cols + 1, static_cast<Integer>(reasons.size()));
      failed = ComPtr<IkuvCells>(out->AsColumnar());
      const TkuvStrArr& titles = controller->LastPasteTitles();
      for (Integer c = 0; c < cols; ++c)
        out->SetTitle(c, static_cast<size_t>(c) < titles.size() && !titles[static_cast<size_t>(c)].empty()
                             ? titles[static_cast<size_t>(c)] : String(IntToStr(c + 1)));
      out->SetTitle(cols, "Reason");
      for (Integer r = 0; r < static_cast<Integer>(reasons.size()); ++r) {
        for (Integer c = 0; c < cols; ++c) out->SetValue(c, r, kept->GetValue(c, r + skip));
        out->SetValue(cols, r, Variant(reasons[static_cast<size_t>(r)]));
      }
    }
  }
  // The errors file is written after the form is closed, through the same pipeline. failed
  // outlives the block because it is a ComPtr declared outside it.
  if (failed) WriteCells(pipeline, failed, errorsFile);
  return result;
}

int DbCopy(const std::string& database, const std::string& table, const std::string& outFile,
           const TPipelineOptions& options) {
  TClipFileKind kind = FileKindOf(outFile);
  std::string format = OutputFormatFor(outFile, kind, "");
  TClipPipeline pipeline(options);
  int rows = 0;
  std::unique_ptr<TClipboardData> data;
  {
    TDbForm db(database, table, options);
    rows = db.DataSet()->RecordCount();
    // An empty table is refused before anything is copied.
    if (rows == 0) throw EClipError(DatabaseShownAs(database), "table \"" + table + "\" has no rows to copy");
    // A worksheet has 65,536 rows, the titles taking the first: said here, before anything is
    // copied, rather than by the writer failing half way.
    if (format == "Biff8" && rows >= biff8MaxRows)
      throw EClipError(outFile, "cannot hold the table: table \"" + table + "\" has " + std::to_string(rows) +
                                    " rows, and a BIFF8 worksheet holds at most " + std::to_string(biff8MaxRows - 1) +
                                    " rows under its title row; copy to a text file instead");
    TkuvDbGrid* controller = db.Controller();
    // The selection is set up (multi-select, a select limit of -1, then SelectAll) before WM_COPY,
    // so the copy covers the selected rows.
    db.Grid()->SetOptions(db.Grid()->Options() + TDBGridOptions{dgMultiSelect});
    controller->SetSelectLimit(-1);
    controller->SelectAll();
    db.Errors().clear();
    SendMessage(db.Grid()->Handle(), WM_COPY, 0, 0);
    if (!db.Errors().empty()) throw EClipError(table, db.Errors().front());
    db.Trace("copied " + std::to_string(rows) + " rows");
    // The clipboard is read while the form still exists. The file is written only after the form
    // is closed.
    data = pipeline.ReadClipboard(format, outFile);
  }
  WriteFileFromClipboard(outFile, kind, format, data->Data(), data->Size());
  return rows;
}

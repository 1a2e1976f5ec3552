// The package's own machinery for kuvclip: a headless form with one control, a generic
// controller (TkuvWinControl) attached to it, and real format components created by class
// name from the controller's default format names, in their order. Another program's data on
// the clipboard is pasted with WM_PASTE and arrives in OnSetDataPaste; WM_COPY puts the table
// back on the clipboard through OnGetDataOut, where any program can read it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cells/cells.h"
#include "clip_files.h"
#include "ole/ole_interfaces.h"

struct TPipelineOptions {
  bool PlainText = false;  // incoming text formats take the whole text as one cell
  // Receives one line per step when set (formats offered, chosen, rendered).
  std::function<void(const std::string&)> Trace;
};

// One incoming or outgoing format of the controller's default list.
struct TListedFormat {
  std::string ClassName;
  std::string FormatName;  // empty when the class is not part of this program
  bool Accepts = false;    // incoming: it accepts what the clipboard offers
};

// What a program got from the clipboard: the medium's bytes, read in place in its global
// memory block (other media are read out), until this is destroyed and the medium released.
class TClipboardData {
 public:
  explicit TClipboardData(STGMEDIUM& medium);
  ~TClipboardData();
  TClipboardData(const TClipboardData&) = delete;
  TClipboardData& operator=(const TClipboardData&) = delete;
  // S_OK, or why the medium could not be read.
  HRESULT Result() const { return result_; }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  STGMEDIUM medium_;
  std::string copy_;
  const char* data_ = nullptr;
  size_t size_ = 0;
  HRESULT result_ = S_OK;
};

class TClipPipeline {
 public:
  explicit TClipPipeline(const TPipelineOptions& options);
  ~TClipPipeline();
  TClipPipeline(const TClipPipeline&) = delete;
  TClipPipeline& operator=(const TClipPipeline&) = delete;

  // Another program places Offers on the clipboard.
  void OfferOnClipboard(const std::vector<TClipOffer>& offers);
  // The controller's incoming formats in priority order, each marked when it accepts the
  // clipboard's data.
  std::vector<TListedFormat> IncomingFormats();
  std::vector<TListedFormat> OutgoingFormats();
  // WM_PASTE: the cells the first accepting format made of the clipboard's data. The incoming
  // list is the controller's default with the HTML table ahead of the text formats (after
  // the workbooks and the private cells format): desktop spreadsheet programs type their
  // cells only in HTML. HTML without a table gives way to the next accepting format. Raises
  // EClipError naming Source when no format accepts it, the format fails or yields nothing.
  ComPtr<IkuvCells> Paste(const std::string& source);
  // WM_COPY with Cells as the control's contents. With ForSpreadsheet, date and money
  // columns carry spreadsheet number formats for the "Biff8" display style (a BIFF8 column
  // keeps a date or money type only through its format; money without a format of its own
  // is the locale's), and a column's own "Biff8" and "Text" formats stay. With Consume, the caller has no
  // further use for Cells: the spreadsheet's table takes its values instead of copying them,
  // leaving Cells without rows.
  void Copy(const ComPtr<IkuvCells>& cells, bool forSpreadsheet, bool consume = false);
  // The formats the clipboard's data object lists, in its order.
  std::vector<std::string> ClipboardFormats();
  // Reads Format from the clipboard in global memory as another program would; EClipError
  // naming Target when the data object cannot render it.
  std::unique_ptr<TClipboardData> ReadClipboard(const std::string& format, const std::string& target);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Checks that a BIFF8 worksheet can hold Cells with their types; EClipError naming Target
// with the first cell or column it cannot.
void CheckSpreadsheetCanHold(const ComPtr<IkuvCells>& cells, const std::string& target);

/*
 * Carries a cells object through the platform's component stream as one root component, in both
 * directions. For writing, AssignCells takes the caller's cells and reads their kind and counts;
 * the published ColCount, RowCount, Guid and Font are written, followed by the defined Cells,
 * Alignments, Widths and Titles data. For reading, ReadState keeps the reader at hand, and the
 * counts are set before Guid. SetGuid then checks the counts against the bytes left and creates
 * the cells object, which the later defined properties fill. SetGuid depends on that order, since
 * it sizes the new table from whatever ColCount and RowCount hold when it runs.
 */
#include "cells/cells_wrapper.h"

#include "cells/cells_stream.h"
#include "rtl/exceptions.h"
#include "vcl/filer.h"

namespace {

// Every cell takes at least one 16-byte record in the stream.
constexpr int64_t kMinBytesPerCell = 16;
// Columnar and headed cells list every column's width and alignment (and title) after the
// values, each entry at least two bytes.
constexpr int64_t kMinBytesPerListedColumn = 4;

// The alignment a list entry stands for: 1 right, 2 centre, anything else left.
TAlignment AlignmentOf(int32_t v) { return v == 1 ? taRightJustify : v == 2 ? taCenter : taLeftJustify; }

}  // namespace

TkuvCellsWrapper::TkuvCellsWrapper(TComponent* AOwner) : TComponent(AOwner) {}

TkuvCellsWrapper::~TkuvCellsWrapper() = default;

void TkuvCellsWrapper::Publish(TPublisher<TkuvCellsWrapper>& p) {
  // SetGuid reads these counts when it allocates, so they have to be published, and streamed,
  // before Guid.
  p.IntProp("ColCount", &TkuvCellsWrapper::ColCount, &TkuvCellsWrapper::SetColCount).NoDefault();
  p.IntProp("RowCount", &TkuvCellsWrapper::RowCount, &TkuvCellsWrapper::SetRowCount).NoDefault();
  p.StrProp("Guid", &TkuvCellsWrapper::Guid, &TkuvCellsWrapper::SetGuid);
  // Font is stored only for columnar cells. Plain cells give Font() the scratch font, which is
  // never written.
  p.ObjectProp("Font", &TkuvCellsWrapper::Font, &TkuvCellsWrapper::SetFont).Stored(&TkuvCellsWrapper::IsFontStored);
}

void TkuvCellsWrapper::AssignCells(const ComPtr<IUnknown>& Source) {
  // FColumnar and FHeaded stay null when Source lacks the richer interfaces. DefineProperties and
  // IsFontStored use them to decide what gets written.
  FCells = InterfaceCast<IkuvCells>(Source);
  if (!FCells) RaiseIntfCastError();
  FColumnar = FCells.As<IkuvColumnarCells>();
  FHeaded = FCells.As<IkuvHeadedCells>();
  FColCount = FCells->ColCount();
  FRowCount = FCells->RowCount();
}

String TkuvCellsWrapper::Guid() const {
  // Headed is tested first, then columnar, so the GUID written is the richest interface the cells
  // support.
  if (FHeaded) return GUIDToString(IkuvHeadedCells::IID);
  if (FColumnar) return GUIDToString(IkuvColumnarCells::IID);
  return GUIDToString(IkuvCells::IID);
}

void TkuvCellsWrapper::SetGuid(const String& Value) {
  const bool headed = Value == GUIDToString(IkuvHeadedCells::IID);
  const bool columnar = Value == GUIDToString(IkuvColumnarCells::IID);
  // An unknown GUID creates nothing: FCellsObject stays null, and every later read handler
  // consumes its data and drops it.
  if (!headed && !columnar && Value != GUIDToString(IkuvCells::IID)) return;
  // FReader is set only during ReadState. Outside a read the size check is skipped.
  if (FReader) {
    // The counts come from outside: refuse what no stream of this size can fill.
    if (FColCount < 0 || FRowCount < 0)
      throw EReadError("Invalid cells size " + std::to_string(FColCount) + " x " + std::to_string(FRowCount));
    const int64_t cells = static_cast<int64_t>(FColCount) * FRowCount;
    // Columns of a table without rows hold no cells, but columnar cells keep a width,
    // an alignment and a title for each.
    const int64_t columnBytes = headed || columnar ? FColCount * kMinBytesPerListedColumn : 0;
    // Dividing by 16 keeps the test free of overflow. For example, 1000 x 1000 cells need at least
    // 16,000,000 bytes, and with 100,000 bytes left 1,000,000 > 6,250 raises EReadError. The
    // product itself is taken in 64 bits, so two 32-bit counts cannot overflow it.
    if (cells > FReader->Remaining() / kMinBytesPerCell || columnBytes > FReader->Remaining())
      throw EReadError("Cells size " + std::to_string(FColCount) + " x " + std::to_string(FRowCount) +
                       " exceeds the " + std::to_string(FReader->Remaining()) + " bytes left in the stream");
  }
  FCellsObject = headed ? new TkuvHeadedCells(FColCount, FRowCount)
                 : columnar ? new TkuvColumnarCells(FColCount, FRowCount)
                            : new TkuvCells(FColCount, FRowCount);
  // FCells holds the new object through its interface. That reference is what keeps the object
  // alive for GetCells after the wrapper goes.
  FCells = FCellsObject->AsCells();
}

TFont* TkuvCellsWrapper::Font() const {
  if (FColumnar) return FColumnar->GetFont();
  // While reading, FColumnar is null, since only AssignCells sets it, so the created object is
  // asked directly.
  if (auto* columnar = dynamic_cast<TkuvColumnarCells*>(FCellsObject)) return columnar->GetFont();
  if (!FScratchFont) const_cast<TkuvCellsWrapper*>(this)->FScratchFont = std::make_unique<TFont>();
  return FScratchFont.get();
}

void TkuvCellsWrapper::SetFont(TFont* Value) { Font()->Assign(Value); }

void TkuvCellsWrapper::ReadState(TReader* Reader) {
  FReader = Reader;
  try {
    // FReader is cleared on both paths, so a later SetGuid never consults a reader whose read has
    // ended.
    TComponent::ReadState(Reader);
  } catch (...) {
    FReader = nullptr;
    throw;
  }
  FReader = nullptr;
}

void TkuvCellsWrapper::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Cells", [this](TStream* s) { ReadCells(s); }, [this](TStream* s) { WriteCells(s); }, true);
  // The last argument decides whether the writer stores the property. Each list is written only
  // when the carried cells support it.
  const bool columnar = static_cast<bool>(FColumnar);
  Filer->DefineProperty(
      "Alignments", [this](TReader* r) { ReadAlignments(r); }, [this](TWriter* w) { WriteAlignments(w); }, columnar);
  Filer->DefineProperty(
      "Widths", [this](TReader* r) { ReadWidths(r); }, [this](TWriter* w) { WriteWidths(w); }, columnar);
  Filer->DefineProperty(
      "Titles", [this](TReader* r) { ReadTitles(r); }, [this](TWriter* w) { WriteTitles(w); },
      static_cast<bool>(FHeaded));
}

// Reached only when writing, so FCells was set by AssignCells.
void TkuvCellsWrapper::WriteCells(TStream* Stream) { WriteCellsValues(Stream, FCells.get()); }

void TkuvCellsWrapper::ReadCells(TStream* Stream) {
  // Values of a stream whose Guid named no known cells are skipped: such a stream yields no data.
  if (FCellsObject) ReadCellsValues(Stream, FCellsObject);
}

namespace {

std::vector<int32_t> ReadIntegerList(TReader* Reader) {
  std::vector<int32_t> values;
  // The whole list is consumed before the target is looked at, so the stream stays aligned even
  // when no cells object exists.
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) values.push_back(Reader->ReadInteger());
  Reader->ReadListEnd();
  return values;
}

}  // namespace

void TkuvCellsWrapper::WriteAlignments(TWriter* Writer) {
  Writer->WriteListBegin();
  for (Integer c = 0; c < FColCount; ++c) {
    TAlignment a = FColumnar->GetAlignment(c);
    // Mirrors AlignmentOf, so a written value reads back unchanged.
    Writer->WriteInteger(static_cast<int32_t>(a == taRightJustify ? 1 : a == taCenter ? 2 : 0));
  }
  Writer->WriteListEnd();
}

void TkuvCellsWrapper::ReadAlignments(TReader* Reader) {
  std::vector<int32_t> values = ReadIntegerList(Reader);
  auto* columnar = dynamic_cast<TkuvColumnarCells*>(FCellsObject);
  if (!columnar) return;
  // Entry i goes to column i, in the order written.
  for (size_t i = 0; i < values.size(); ++i) columnar->SetAlignment(static_cast<Integer>(i), AlignmentOf(values[i]));
}

void TkuvCellsWrapper::WriteWidths(TWriter* Writer) {
  Writer->WriteListBegin();
  // Called only when FColumnar is set, because the defined property's store flag depends on it.
  for (Integer c = 0; c < FColCount; ++c) Writer->WriteInteger(static_cast<int32_t>(FColumnar->GetWidth(c)));
  Writer->WriteListEnd();
}

void TkuvCellsWrapper::ReadWidths(TReader* Reader) {
  std::vector<int32_t> values = ReadIntegerList(Reader);
  auto* columnar = dynamic_cast<TkuvColumnarCells*>(FCellsObject);
  if (!columnar) return;
  for (size_t i = 0; i < values.size(); ++i) columnar->SetWidth(static_cast<Integer>(i), values[i]);
}

void TkuvCellsWrapper::WriteTitles(TWriter* Writer) {
  Writer->WriteListBegin();
  for (Integer c = 0; c < FColCount; ++c) Writer->WriteString(FHeaded->GetTitle(c));
  Writer->WriteListEnd();
}

void TkuvCellsWrapper::ReadTitles(TReader* Reader) {
  std::vector<String> values;
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) values.push_back(Reader->ReadString());
  Reader->ReadListEnd();
  auto* headed = dynamic_cast<TkuvHeadedCells*>(FCellsObject);
  if (!headed) return;
  for (size_t i = 0; i < values.size(); ++i) headed->SetTitle(static_cast<Integer>(i), values[i]);
}

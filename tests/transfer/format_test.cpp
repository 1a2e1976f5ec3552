/*
 * Checks how a transfer format turns its properties into OLE values and back: clipboard format
 * names and ids, aspect, medium bits and paste-special flags. It also checks the FORMATETC that
 * `FormatEtc` builds and the matching done by `ValidFormatEtc`. It covers the fallback taken when
 * no `OnSetData` or `OnGetData` handler is set, the class-to-direction lookup, the error text
 * built by `TransferError`, and the global `kuvRFProc` hook that `RegisterFormats` needs. Each
 * test builds its own unowned format, so no state is shared between tests except that hook.
 */
#include "transfer/format.h"

#include <gtest/gtest.h>

#include <memory>

#include "ole/clipboard_formats.h"
#include "transfer/format.h"

namespace {

FORMATETC Etc(CLIPFORMAT cf, DWORD tymed, DWORD aspect = DVASPECT_CONTENT, int32_t lindex = -1) {
  FORMATETC f;
  f.cfFormat = cf;
  f.dwAspect = aspect;
  f.lindex = lindex;
  f.tymed = tymed;
  return f;
}

// A neutral data object as a format would produce.
class Probe : public TInterfaced<IUnknown> {};

}  // namespace

// A standard name gives its predefined id, here 13 for CF_UNICODETEXT. Setting a predefined id
// gives the standard name back. An id with no standard name, such as 200, reads back as an empty
// name.
TEST(Format, StandardNameSetsTheIdentifierAndStoresNoName) {
  TkuvInFormat format(nullptr);
  format.SetFormatName("CF_UNICODETEXT");
  EXPECT_EQ(format.ClipFormat(), 13u);
  EXPECT_EQ(format.FormatName(), "CF_UNICODETEXT");
  format.SetClipFormat(CF_DSPENHMETAFILE);
  EXPECT_EQ(format.FormatName(), "CF_DSPENHMETAFILE");
  format.SetClipFormat(200);
  EXPECT_EQ(format.FormatName(), "");
}

// Names that are not standard are registered with Windows, which places them in its range of
// registered formats starting at 0xC000.
TEST(Format, OtherNamesAreStoredAndRegistered) {
  TkuvOutFormat format(nullptr);
  format.SetFormatName("Kuv Test Format");
  EXPECT_EQ(format.FormatName(), "Kuv Test Format");
  EXPECT_EQ(format.ClipFormat(), RegisterClipboardFormatA("Kuv Test Format"));
  EXPECT_GE(format.ClipFormat(), 0xC000u);
}

// While designing, the typed name is kept but not registered, so the id stays 0.
TEST(Format, NameOfAFormatBeingDesignedIsNotRegistered) {
  TkuvOutFormat format(nullptr);
  format.SetDesigning(true);
  format.SetFormatName("Kuv Typed At Design Time");
  EXPECT_EQ(format.ClipFormat(), 0u);
  EXPECT_EQ(format.FormatName(), "Kuv Typed At Design Time");
}

TEST(Format, InitialValues) {
  TkuvInFormat in(nullptr);
  EXPECT_EQ(in.FormatAspect(), DVASPECT_CONTENT);
  EXPECT_EQ(in.FormatIndex(), -1);
  EXPECT_EQ(in.FormatTymed(), TYMED_HGLOBAL);
  EXPECT_EQ(in.Mediums(), TkuvTypeOfMediums{tmMemory});
  EXPECT_EQ(in.PasteSpecialName(), "%s");
  EXPECT_EQ(in.PasteSpecialResult(), "%s");
  EXPECT_EQ(in.PasteSpecialFlags(), TkuvPasteSpecialFlags{psfPasteOnly});
  EXPECT_EQ(in.Controller(), nullptr);
  TkuvOutFormat out(nullptr);
  EXPECT_EQ(out.DisplayStyle(), "");
}

// Each single DVASPECT bit maps to its own aspect. Any other value, such as 3 (two bits) or 0,
// reads as dvaDocPrint. The write loop indexes `writes` by enum value, so it relies on dvaContent
// being 0 through dvaDocPrint being 3.
TEST(Format, AspectMapping) {
  struct Row {
    DWORD stored;
    TkuvDataViewAspect reads;
  } rows[] = {{1, dvaContent}, {2, dvaThumbnail}, {4, dvaIcon}, {8, dvaDocPrint},
              {3, dvaDocPrint}, {0, dvaDocPrint}};
  TkuvInFormat format(nullptr);
  for (const Row& row : rows) {
    format.SetFormatAspect(row.stored);
    EXPECT_EQ(format.Aspect(), row.reads) << row.stored;
  }
  const DWORD writes[] = {1, 2, 4, 8};
  for (int a = dvaContent; a <= dvaDocPrint; ++a) {
    format.SetAspect(static_cast<TkuvDataViewAspect>(a));
    EXPECT_EQ(format.FormatAspect(), writes[a]);
  }
}

// An empty set is stored as TYMED_NULL and reads back as {tmNull}. Because TYMED_NULL is 0, tmNull
// adds no bit beside another medium, so {tmEnhancedMetafile, tmNull} reads back as
// {tmEnhancedMetafile} alone. tmBitmap maps to TYMED_GDI (16) and tmMetafile to TYMED_MFPICT (32).
TEST(Format, MediumsMapping) {
  struct Row {
    TkuvTypeOfMediums set;
    DWORD tymed;
    TkuvTypeOfMediums readBack;
  } rows[] = {
      {{tmNull}, TYMED_NULL, {tmNull}},
      {{}, TYMED_NULL, {tmNull}},
      {{tmMemory, tmIStream}, TYMED_HGLOBAL | TYMED_ISTREAM, {tmMemory, tmIStream}},
      {{tmEnhancedMetafile, tmNull}, TYMED_ENHMF, {tmEnhancedMetafile}},
      {{tmFile, tmIStorage, tmBitmap, tmMetafile}, 2 | 8 | 16 | 32,
       {tmFile, tmIStorage, tmBitmap, tmMetafile}},
  };
  TkuvOutFormat format(nullptr);
  for (const Row& row : rows) {
    format.SetMediums(row.set);
    EXPECT_EQ(format.FormatTymed(), row.tymed);
    EXPECT_EQ(format.Mediums(), row.readBack);
  }
  // Bits above TYMED_ENHMF alone read as the empty set.
  format.SetFormatTymed(0x100);
  EXPECT_TRUE(format.Mediums().Empty());
}

// psfPasteOnly contributes no bit, so alone it gives 0, and with psfLinkAnyType it gives only
// OLEUIPASTE_LINKANYTYPE. A value of 0 reads back as {psfPasteOnly}.
TEST(Format, PasteSpecialFlagsMapping) {
  TkuvInFormat format(nullptr);
  format.SetPasteSpecialFlags({psfPaste, psfEnableIcon});
  EXPECT_EQ(format.PasteSpecialOleFlags(), OLEUIPASTE_PASTE | OLEUIPASTE_ENABLEICON);
  EXPECT_EQ(format.PasteSpecialFlags(), (TkuvPasteSpecialFlags{psfPaste, psfEnableIcon}));
  format.SetPasteSpecialFlags({psfPasteOnly});
  EXPECT_EQ(format.PasteSpecialOleFlags(), 0u);
  EXPECT_EQ(format.PasteSpecialFlags(), TkuvPasteSpecialFlags{psfPasteOnly});
  format.SetPasteSpecialFlags({psfLinkAnyType, psfPasteOnly});
  EXPECT_EQ(format.PasteSpecialOleFlags(), OLEUIPASTE_LINKANYTYPE);
}

// A request matches when the format and aspect are equal and its medium bits overlap the format's,
// whatever its lindex. For example, TYMED_ISTREAM & TYMED_HGLOBAL is 0, so a memory format rejects
// a stream-only request. A TYMED_NULL format has no bits and accepts only a TYMED_NULL request,
// and an empty set behaves the same.
TEST(Format, ValidFormatEtcComparesFormatAspectAndMedium) {
  TkuvInFormat memory(nullptr);
  memory.SetFormatName("CF_TEXT");
  TkuvInFormat null(nullptr);
  null.SetFormatName("CF_TEXT");
  null.SetMediums({tmNull});
  struct Row {
    const char* name;
    FORMATETC etc;
    bool memoryAccepts;
    bool nullAccepts;
  } rows[] = {
      {"hglobal", Etc(CF_TEXT, TYMED_HGLOBAL), true, false},
      {"hglobal or stream", Etc(CF_TEXT, TYMED_HGLOBAL | TYMED_ISTREAM), true, false},
      {"stream alone", Etc(CF_TEXT, TYMED_ISTREAM), false, false},
      {"null", Etc(CF_TEXT, TYMED_NULL), false, true},
      {"other format", Etc(CF_UNICODETEXT, TYMED_HGLOBAL), false, false},
      {"other aspect", Etc(CF_TEXT, TYMED_HGLOBAL, DVASPECT_ICON), false, false},
      {"lindex ignored", Etc(CF_TEXT, TYMED_HGLOBAL, DVASPECT_CONTENT, 7), true, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(memory.ValidFormatEtc(row.etc), row.memoryAccepts) << row.name;
    EXPECT_EQ(null.ValidFormatEtc(row.etc), row.nullAccepts) << row.name;
  }
  TkuvInFormat empty(nullptr);
  empty.SetFormatName("CF_TEXT");
  empty.SetMediums({});
  EXPECT_TRUE(empty.ValidFormatEtc(Etc(CF_TEXT, TYMED_NULL)));
}

// The FORMATETC carries no target device, and its other fields come straight from the format's
// properties.
TEST(Format, FormatEtcDescribesTheFormat) {
  TkuvOutFormat format(nullptr);
  format.SetFormatName("CF_HDROP");
  format.SetFormatIndex(3);
  format.SetMediums({tmIStream});
  format.SetAspect(dvaIcon);
  FORMATETC etc = format.FormatEtc();
  EXPECT_EQ(etc.cfFormat, CF_HDROP);
  EXPECT_EQ(etc.ptd, nullptr);
  EXPECT_EQ(etc.dwAspect, DVASPECT_ICON);
  EXPECT_EQ(etc.lindex, 3);
  EXPECT_EQ(etc.tymed, TYMED_ISTREAM);
}

// In classes give dIn and the out class gives dOut. Any other format class raises EkuvError with
// the class name as its message.
TEST(Format, DirectionOfClasses) {
  EXPECT_EQ(TkuvFormat::Direction(TkuvInFormat::StaticClass()), dIn);
  EXPECT_EQ(TkuvFormat::Direction(TkuvInCustomFormat::StaticClass()), dIn);
  EXPECT_EQ(TkuvFormat::Direction(TkuvOutFormat::StaticClass()), dOut);
  try {
    TkuvFormat::Direction(TkuvTagFormat::StaticClass());
    FAIL() << "no error";
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "TkuvTagFormat");
  }
}

// With no handler, `SetData` returns null and `GetData` returns DV_E_FORMATETC. A handler receives
// that code in `Result` and may overwrite it, and `GetHere` is passed through unchanged.
TEST(Format, UserFormatsCallTheirEvents) {
  TkuvInFormat in(nullptr);
  EXPECT_EQ(in.SetData(nullptr), nullptr);
  in.OnSetData = [&](TObject* Sender, const ComPtr<IDataObject>&, ComPtr<IUnknown>& Data) {
    EXPECT_EQ(Sender, &in);
    EXPECT_EQ(Data, nullptr);
    Data = new Probe;
  };
  EXPECT_NE(in.SetData(nullptr), nullptr);

  TkuvOutFormat out(nullptr);
  STGMEDIUM medium;
  FORMATETC etc = Etc(CF_TEXT, TYMED_HGLOBAL);
  EXPECT_EQ(out.GetData(nullptr, etc, medium, false), DV_E_FORMATETC);
  out.OnGetData = [&](TObject* Sender, const ComPtr<IUnknown>&, const FORMATETC& f, STGMEDIUM&,
                      bool GetHere, HRESULT& Result) {
    EXPECT_EQ(Sender, &out);
    EXPECT_EQ(f.cfFormat, CF_TEXT);
    EXPECT_TRUE(GetHere);
    EXPECT_EQ(Result, DV_E_FORMATETC);
    Result = S_OK;
  };
  EXPECT_EQ(out.GetData(nullptr, etc, medium, true), S_OK);
}

// `TransferError` always throws. It prefixes the message with "Name: " only when the component has
// a name.
TEST(TransferError, NamesTheComponentWhenItHasAName) {
  TkuvInFormat format(nullptr);
  try {
    TransferError("bad thing", &format);
    FAIL();
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "bad thing");
  }
  format.SetName("InText1");
  try {
    TransferError("bad thing", &format);
    FAIL();
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "InText1: bad thing");
    EXPECT_STREQ(e.ClassName(), "EkuvError");
  }
}

// With the hook unset, `RegisterFormats` throws with "kuvRFProc" as the message. Otherwise it
// hands the classes to the hook in the order given. The hook is restored before the assertions, so
// an early return from a failed `ASSERT_EQ` still leaves it restored.
TEST(RegisterFormats, NeedsTheDesignTimeHook) {
  TkuvRFProc saved = kuvRFProc;
  kuvRFProc = nullptr;
  try {
    RegisterFormats({TkuvInFormat::StaticClass()});
    FAIL();
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "kuvRFProc");
  }
  std::vector<TClass> seen;
  kuvRFProc = [&](const std::vector<TClass>& classes) { seen = classes; };
  RegisterFormats({TkuvInFormat::StaticClass(), TkuvOutFormat::StaticClass()});
  kuvRFProc = saved;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], TkuvOutFormat::StaticClass());
}

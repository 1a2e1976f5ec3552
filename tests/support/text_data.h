// A neutral payload for controller tests: one text, with in and out formats that carry it as
// CF_TEXT.
#pragma once

#include <cstring>
#include <string>

#include "ole/data_object.h"
#include "transfer/controller.h"

struct ITextData : IUnknown {
  static constexpr TGUID IID = MakeGUID("{6A1F2C3D-0B4E-4F51-9A62-7C83D94E0A15}");
  virtual String Text() = 0;
};

class TextData : public TInterfaced<ITextData> {
 public:
  explicit TextData(String text) : text_(std::move(text)) {}
  String Text() override { return text_; }

 private:
  String text_;
};

inline String TextOf(const ComPtr<IUnknown>& data) {
  ComPtr<ITextData> text = data.As<ITextData>();
  return text ? text->Text() : String("<nil>");
}

// An in format that reads CF_TEXT into a TextData.
inline TkuvInFormat* MakeTextInFormat(TComponent* owner, TkuvController* controller) {
  auto* in = new TkuvInFormat(owner);
  in->SetFormatName("CF_TEXT");
  in->OnSetData = [](TObject*, const ComPtr<IDataObject>& dataObject, ComPtr<IUnknown>& data) {
    FORMATETC etc = MakeFormatEtc(CF_TEXT);
    STGMEDIUM medium;
    if (dataObject->GetData(&etc, &medium) != S_OK) return;
    std::string bytes;
    ReadMediumBytes(medium, bytes);
    data = new TextData(String(bytes.c_str()));
  };
  in->SetController(controller);
  return in;
}

// An out format that renders a TextData as CF_TEXT; counts its renders in *renders.
inline TkuvOutFormat* MakeTextOutFormat(TComponent* owner, TkuvController* controller, int* renders = nullptr) {
  auto* out = new TkuvOutFormat(owner);
  out->SetFormatName("CF_TEXT");
  out->OnGetData = [renders](TObject*, const ComPtr<IUnknown>& data, const FORMATETC&, STGMEDIUM& medium, bool,
                             HRESULT& result) {
    if (renders) ++*renders;
    String text = TextOf(data);
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(medium.hGlobal), text.c_str(), text.size() + 1);
    GlobalUnlock(medium.hGlobal);
    medium.tymed = TYMED_HGLOBAL;
    result = S_OK;
  };
  out->SetController(controller);
  return out;
}

// Components with one published property of every kind, a container with child components,
// and a root that publishes event handlers: the shapes form files take.
#pragma once

#include <memory>
#include <vector>

#include "rtl/strings.h"
#include "vcl/classes.h"
#include "vcl/filer.h"
#include "vcl/graphics.h"

enum TShape { shRect, shCircle, shStar };
enum TEdge { edLeft, edTop, edRight, edBottom };
using TEdges = TSet<TEdge>;
inline const TEnumInfo TShapeInfo{"TShape", {"shRect", "shCircle", "shStar"}};
inline const TEnumInfo TEdgeInfo{"TEdge", {"edLeft", "edTop", "edRight", "edBottom"}};

// A collection item with two published properties. Width's published default of 50 is the same as
// its field initializer.
class TWidgetItem : public TCollectionItem {
  KUV_CLASS(TWidgetItem, TCollectionItem)
 public:
  explicit TWidgetItem(TCollection* Collection) : TCollectionItem(Collection) {}
  static void Publish(TPublisher<TWidgetItem>& p) {
    p.StrProp("Caption", &TWidgetItem::Caption, &TWidgetItem::Caption);
    p.IntProp("Width", &TWidgetItem::Width, &TWidgetItem::Width).Default(50);
  }
  // Copies both fields from another TWidgetItem; any other source is passed to the base class.
  void Assign(TPersistent* Source) override {
    if (auto* s = dynamic_cast<TWidgetItem*>(Source)) {
      Caption = s->Caption;
      Width = s->Width;
      return;
    }
    TCollectionItem::Assign(Source);
  }
  String Caption;
  int32_t Width = 50;
};

class TWidget : public TComponent {
  KUV_CLASS(TWidget, TComponent)
 public:
  explicit TWidget(TComponent* AOwner) : TComponent(AOwner), Items(this, TWidgetItem::StaticClass()) {}
  ~TWidget() override { ++Destroyed; }
  // Each default given here equals the field's initializer below: Count 0, Letter 'A', Enabled
  // true, Shape shRect, Edges empty, Color clBtnFace. Scale and When use ftSingle and ftTDateTime
  // to say how their float is stored.
  static void Publish(TPublisher<TWidget>& p) {
    p.IntProp("Count", &TWidget::Count, &TWidget::Count).Default(0);
    p.Int64Prop("Big", &TWidget::Big, &TWidget::Big);
    p.CharProp("Letter", &TWidget::Letter, &TWidget::Letter).Default('A');
    p.BoolProp("Enabled", &TWidget::Enabled, &TWidget::Enabled).Default(true);
    p.EnumProp("Shape", &TWidget::Shape, &TWidget::Shape, TShapeInfo).Default(shRect);
    p.SetProp("Edges", &TWidget::Edges, &TWidget::Edges, TEdgeInfo).Default(TEdges{});
    p.FloatProp("Ratio", &TWidget::Ratio, &TWidget::Ratio);
    p.FloatProp("Scale", &TWidget::Scale, &TWidget::Scale, ftSingle);
    p.FloatProp("Price", &TWidget::Price, &TWidget::Price);
    p.FloatProp("When", &TWidget::When, &TWidget::When, ftTDateTime);
    p.StrProp("Caption", &TWidget::Caption, &TWidget::Caption);
    p.WideStrProp("Title", &TWidget::Title, &TWidget::Title);
    p.IntProp("Color", &TWidget::Color, &TWidget::Color).Idents(ColorIdents).Default(clBtnFace);
    p.ObjectProp("Font", &TWidget::Font, &TWidget::SetFont);
    p.ObjectProp("Lines", &TWidget::Lines, &TWidget::SetLines);
    // Items has no setter, so it can be reached only through the collection that GetItems returns.
    p.ObjectProp("Items", &TWidget::GetItems, nullptr);
    p.ObjectProp("Buddy", &TWidget::Buddy, &TWidget::SetBuddy);
    p.EventProp("OnClick", &TWidget::OnClick, &TWidget::OnClick);
    // "Hidden" reads and writes the same Caption field under a second name, marked Stored(false).
    p.StrProp("Hidden", &TWidget::Caption, &TWidget::Caption).Stored(false);
  }

  TFont* Font() const { return font_.get(); }
  // The setters copy into the objects this widget owns and never take the pointer. SetLines
  // dereferences v, so it needs a non-null list.
  void SetFont(TFont* v) { font_->Assign(v); }
  TStrings* Lines() const { return lines_.get(); }
  void SetLines(TStrings* v) { lines_->Assign(*v); }
  TCollection* GetItems() { return &Items; }
  TWidget* Buddy() const { return buddy_; }
  // FreeNotification makes the buddy notify this widget when it is removed, which is how
  // Notification clears buddy_.
  void SetBuddy(TWidget* v) {
    buddy_ = v;
    if (v) v->FreeNotification(this);
  }

  // Adds two properties beyond the published ones: Points as a list of integers and Blob as raw
  // bytes. The last argument decides whether each is written: with an ancestor, only when it
  // differs from the ancestor's; without one, only when it is non-empty. For example, Points {1,
  // 2} against an ancestor's {1, 2} is not written.
  void DefineProperties(TFiler* Filer) override {
    TComponent::DefineProperties(Filer);
    auto* anc = dynamic_cast<TWidget*>(Filer->Ancestor());
    Filer->DefineProperty(
        "Points",
        [this](TReader* r) {
          // Points is cleared first so loaded values replace the old ones instead of being
          // appended.
          Points.clear();
          r->ReadListBegin();
          while (!r->EndOfList()) Points.push_back(r->ReadInteger());
          r->ReadListEnd();
        },
        [this](TWriter* w) {
          w->WriteListBegin();
          for (int32_t v : Points) w->WriteInteger(v);
          w->WriteListEnd();
        },
        anc ? Points != anc->Points : !Points.empty());
    Filer->DefineBinaryProperty(
        "Blob",
        [this](TStream* s) {
          // Blob takes the whole Size() of the stream; a zero-size stream leaves Blob empty and
          // skips ReadBuffer.
          Blob.resize(static_cast<size_t>(s->Size()));
          if (!Blob.empty()) s->ReadBuffer(Blob.data(), static_cast<int64_t>(Blob.size()));
        },
        [this](TStream* s) {
          if (!Blob.empty()) s->WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size()));
        },
        anc ? Blob != anc->Blob : !Blob.empty());
  }

  int32_t Count = 0;
  int64_t Big = 0;
  char Letter = 'A';
  bool Enabled = true;
  TShape Shape = shRect;
  TEdges Edges;
  double Ratio = 0;
  float Scale = 0;
  Currency Price;
  TDateTime When = 0;
  String Caption;
  WideString Title;
  TColor Color = clBtnFace;
  TOwnedCollection Items;
  TNotifyEvent OnClick;
  std::vector<int32_t> Points;
  std::vector<Byte> Blob;
  // Set by Loaded, so tests can see that reading finished for this widget.
  bool WasLoaded = false;
  // One counter for all TWidget objects, subclasses included; nothing here resets it.
  static inline int Destroyed = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Clearing buddy_ on removal stops Buddy() from pointing at a freed widget.
    if (Operation == opRemove && AComponent == buddy_) buddy_ = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    WasLoaded = true;
  }

 private:
  // The font and the list are created with the widget, so Font() and Lines() have an object from
  // construction on.
  std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
  std::unique_ptr<TStringList> lines_ = std::make_unique<TStringList>();
  TWidget* buddy_ = nullptr;
};

class TChildWidget;

// A component that stores child components inside itself, as a panel stores its controls.
class TContainer : public TComponent {
  KUV_CLASS(TContainer, TComponent)
 public:
  explicit TContainer(TComponent* AOwner) : TComponent(AOwner) {}
  // Reports children in the order they were added, skipping any whose owner is not Root.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override {
    for (TComponent* c : Children)
      if (c->Owner() == Root) Proc(c);
  }
  // Does not own its members; TChildWidget::SetParentComponent adds and removes them.
  std::vector<TComponent*> Children;
};

class TChildWidget : public TWidget {
  KUV_CLASS(TChildWidget, TWidget)
 public:
  explicit TChildWidget(TComponent* AOwner) : TWidget(AOwner) {}
  // Detaching here takes this widget out of its container's Children before it is freed.
  ~TChildWidget() override { SetParentComponent(nullptr); }
  TComponent* GetParentComponent() const override { return parent_; }
  bool HasParent() const override { return true; }
  // Leaves the old parent's list before joining the new one. A Value that is not a TContainer
  // leaves the widget with no parent, and setting the same parent again moves the widget to the
  // end of the list.
  void SetParentComponent(TComponent* Value) override {
    if (parent_) std::erase(parent_->Children, this);
    parent_ = dynamic_cast<TContainer*>(Value);
    if (parent_) parent_->Children.push_back(this);
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TWidget::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == parent_) parent_ = nullptr;
  }

 private:
  TContainer* parent_ = nullptr;
};

// A root whose handlers events are bound to by name.
class TTestRoot : public TDataModule {
  KUV_CLASS(TTestRoot, TDataModule)
 public:
  explicit TTestRoot(TComponent* AOwner) : TDataModule(AOwner) {}
  static void Publish(TPublisher<TTestRoot>& p) {
    p.Method("WidgetClick", &TTestRoot::WidgetClick);
    p.Method("CountIt", &TTestRoot::CountIt);
  }
  void WidgetClick(TObject* Sender) { LastClicked = Sender; }
  int CountIt(int n) { return n + 1; }
  TObject* LastClicked = nullptr;
};

// Classes must be registered before any stream that names them is read; TDataModule is included
// for roots of that class.
inline void RegisterStreamFixtures() {
  RegisterClasses({TWidget::StaticClass(), TContainer::StaticClass(), TChildWidget::StaticClass(),
                   TTestRoot::StaticClass(), TDataModule::StaticClass()});
}

// The bytes of a memory stream.
inline std::vector<Byte> Bytes(TMemoryStream& s) {
  // Copies all Size() bytes from the start, whatever the current position is.
  const Byte* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

// Replaces the stream's contents with the text and rewinds it, so reading starts at the first
// byte.
inline TMemoryStream* StreamOf(TMemoryStream& s, const String& text) {
  s.Clear();
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  s.SetPosition(0);
  return &s;
}

inline String TextOf(TMemoryStream& s) {
  // Returns the whole contents, whatever the current position is.
  return String(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Binary form of component to text form.
inline String ComponentToText(TComponent* c) {
  TMemoryStream bin, text;
  WriteComponent(&bin, c);
  // Writing leaves the position at the end, so the stream is rewound before it is converted.
  bin.SetPosition(0);
  ObjectBinaryToText(&bin, &text);
  return TextOf(text);
}

// Text form to binary form.
inline void TextToBinary(const String& text, TMemoryStream& bin) {
  TMemoryStream in;
  StreamOf(in, text);
  bin.Clear();
  ObjectTextToBinary(&in, &bin);
  // bin is rewound so it is ready to be read.
  bin.SetPosition(0);
}

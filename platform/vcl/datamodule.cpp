/*
 * Gives a data module its lifecycle events and its streaming children. OnCreate fires after the
 * inherited Loaded step, and OnDestroy fires from the destructor after Destroying. When it is the
 * writing root, it reports every owned component that has no parent.
 */
#include "vcl/datamodule.h"

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {}

TDataModule::~TDataModule() {
  Destroying();
  if (OnDestroy) OnDestroy(this);
}

void TDataModule::Publish(TPublisher<TDataModule>& p) {
  p.EventProp("OnCreate", &TDataModule::OnCreate, &TDataModule::OnCreate);
  p.EventProp("OnDestroy", &TDataModule::OnDestroy, &TDataModule::OnDestroy);
}

void TDataModule::GetChildren(TGetChildProc Proc, TComponent* Root) {
  TComponent::GetChildren(Proc, Root);
  if (Root != this) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (!c->HasParent()) Proc(c);
  }
}

void TDataModule::Loaded() {
  TComponent::Loaded();
  if (OnCreate) OnCreate(this);
}

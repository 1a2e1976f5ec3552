// TDataModule: a root component for non-visual components, stored in its own form file.
#pragma once

#include "vcl/component.h"

class TDataModule : public TComponent {
  KUV_CLASS(TDataModule, TComponent)
 public:
  explicit TDataModule(TComponent* AOwner);
  ~TDataModule() override;
  static void Publish(TPublisher<TDataModule>& p);

  // As a root, stores every owned component that has no parent component.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  // Runs OnCreate once the data module is loaded (the reader calls Loaded).
  void Loaded() override;
};

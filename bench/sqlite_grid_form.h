// A shown form with a data-aware grid over table t of a SQLite file, open, and the grid's
// controller (no formats: a benchmark adds those it feeds), as an application has them.
#pragma once

#include <string>

#include "db/dbgrids.h"
#include "db/sqlite_dataset.h"
#include "grids/db_grid.h"
#include "vcl/forms.h"

struct SQLiteGridForm {
  explicit SQLiteGridForm(const std::string& File) {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 640, 400);
    DataSet = new TSQLiteDataSet(Form);
    DataSet->SetDatabaseName(File);
    DataSet->SetTableName("t");
    auto* source = new TDataSource(Form);
    source->SetDataSet(DataSet);
    Grid = new TDBGrid(Form);
    Grid->SetParent(Form);
    Grid->SetBounds(0, 0, 620, 380);
    Grid->SetDataSource(source);
    Controller = new TkuvDbGrid(Form);
    Controller->SetControl(Grid);
    Form->Show();
    DataSet->Open();
    Grid->SetFocus();
    Application->ProcessMessages();
  }
  ~SQLiteGridForm() { delete Form; }
  SQLiteGridForm(const SQLiteGridForm&) = delete;
  SQLiteGridForm& operator=(const SQLiteGridForm&) = delete;

  TForm* Form;
  TSQLiteDataSet* DataSet;
  TDBGrid* Grid;
  TkuvDbGrid* Controller;
};

#pragma once
// Per-user grid views: the order and display widths of a dataset's fields, kept in the ini
// file Folder + Name + ".ugs", where Folder is "Client Components" / "GridViewDataPath" of the
// client profile (default: the client folder + "c_Data\") and Name is chosen by the caller.
// Each dataset has a section named after it; a line dataset ("cdsBody...") shown in several
// grids gets one section per grid index, "cdsBody1_2". Each field is one key: position ";"
// display width ("TA001=0;12").
#include <string>

#include "platform/db/DataSet.h"

// The folder of the grid-view files, ending in "\" (read from the client profile each time).
std::string GridViewFolder();
// The section of a dataset: its name, with "_" + index for line datasets when index >= 0.
std::string GridViewSection(const db::TDataSet& dataSet, int index);

// Replaces the dataset's section with one key per field, hidden fields included. Nothing for
// a dataset without a name; raises core::EInOutError when the file cannot be written (the file
// then stays as it was).
void SaveGridView(const std::string& name, db::TDataSet* dataSet, int index);
// Gives each field named in the dataset's section its stored width, then its stored position;
// fields not named keep theirs, and a value that is not two numbers is skipped.
void LoadGridView(const std::string& name, db::TDataSet* dataSet, int index);

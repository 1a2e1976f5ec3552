// Another program on the other side of the clipboard or of a drag: it places its own data,
// and it reads what it was given the way a consumer does (enumerate the formats, ask for each
// in its usual medium).
#pragma once

#include <string>
#include <vector>

#include "ole/data_object.h"

// One format as a consumer received it.
struct TReceivedFormat {
  FORMATETC format;     // as enumerated
  DWORD medium = 0;     // the medium asked for and received
  HRESULT result = 0;   // of GetData
  std::string bytes;    // the data (a storage as its compound file image)
};

// Places another program's data object on the clipboard and returns it.
ComPtr<TStandardDataObject> PlaceOtherProgramData(const std::vector<std::pair<FORMATETC, std::string>>& formats);
// Everything Data offers, read as a consumer reads it: each enumerated format asked for in
// one medium, global memory first, then a stream, then a storage.
std::vector<TReceivedFormat> ReadAsConsumer(IDataObject* data);
// The same for the clipboard's data object (empty when the clipboard is empty).
std::vector<TReceivedFormat> ReadClipboardAsConsumer();
// The bytes received for Format (the first entry of it), or nullptr when absent or failed.
const std::string* FindReceived(const std::vector<TReceivedFormat>& received, CLIPFORMAT format);

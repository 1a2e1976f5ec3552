// Arbitrary file groups with arbitrary contents in every medium offered to TkuvInFileContents,
// and arbitrary blocks offered to TkuvInOEMessage: cells, nothing, or the package's, OLE or
// conversion exceptions; never a read outside a block, and every medium released.
//
// Input: one byte of the media the contents come in (bits 0-2: stream, global memory,
// storage), two bytes of the group block's length, the group block, then the contents (the
// same bytes for every file index up to 3) and, whole, the message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/virtual_file_formats.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "rtl/exceptions.h"
#include "shell/file_group.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInFileContents* files = new TkuvInFileContents(nullptr);
  static TkuvInOEMessage* message = new TkuvInOEMessage(nullptr);
  if (size < 3) return 0;
  const DWORD media = (data[0] & 1 ? TYMED_ISTREAM : 0) | (data[0] & 2 ? TYMED_HGLOBAL : 0) |
                      (data[0] & 4 ? TYMED_ISTORAGE : 0);
  const size_t groupSize = std::min<size_t>(size - 3, static_cast<size_t>(data[1] | data[2] << 8));
  const std::string group(reinterpret_cast<const char*>(data + 3), groupSize);
  const std::string contents(reinterpret_cast<const char*>(data + 3 + groupSize), size - 3 - groupSize);

  auto* object = new TStandardDataObject;
  ComPtr<IDataObject> offered(object);
  object->Add(static_cast<CLIPFORMAT>(files->ClipFormat()), group);
  if (media)
    for (LONG i = 0; i < 4; ++i)
      object->Add(static_cast<CLIPFORMAT>(files->ContentsFormat()), contents, media, i);
  object->Add(static_cast<CLIPFORMAT>(message->ClipFormat()),
              std::string(reinterpret_cast<const char*>(data), size));
  try {
    ComPtr<IUnknown> cells = files->SetData(offered);
  } catch (const Exception&) {
  }
  ComPtr<IUnknown> text = message->SetData(offered);
  return 0;
}

#include "ole/data_object.h"

#include "ole/global_memory.h"
#include "ole/storage.h"

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  IUnknown* forRelease = medium->pUnkForRelease;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      // With pUnkForRelease the block belongs to that object, which frees it.
      if (!forRelease && medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg) medium->pstg->Release();
      break;
    default:
      break;
  }
  if (forRelease) forRelease->Release();
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

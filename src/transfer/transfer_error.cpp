/*
 * Throws EkuvError, prefixed by the component's name only when one is set; no path returns.
 */
#include "transfer/transfer_error.h"

#include "rtl/sysutils.h"
#include "vcl/component.h"

void TransferError(const String& Msg, const TComponent* Component) {
  if (Component && !Component->Name().empty())
    throw EkuvError(Format("%s: %s", {Component->Name(), Msg}));
  throw EkuvError(Msg);
}

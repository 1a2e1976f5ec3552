// The package's exception class and the routine that raises it for violations of the
// package's own rules.
#pragma once

#include "rtl/exceptions.h"

class TComponent;

KUV_DECLARE_EXCEPTION(EkuvError, Exception);

// Raises EkuvError with Msg, or with "Name: Msg" when Component has a non-empty name.
[[noreturn]] void TransferError(const String& Msg, const TComponent* Component = nullptr);

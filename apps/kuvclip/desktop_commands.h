// kuvclip's commands on the desktop clipboard (the X11 CLIPBOARD selection, through the
// platform's bridge): the package copies to it and pastes from it as it does from the
// clipboard of the stand-in, so other programs (LibreOffice Calc, xclip) meet its formats.
//
//   kuvclip copy IN                  IN's table on the desktop clipboard, served in the
//                                    background until another program takes the clipboard
//   kuvclip paste [--format NAME] OUT
//   kuvclip show --clipboard         the table the package pastes from the desktop clipboard
//   kuvclip formats --clipboard      what another program offers there and what it maps to
//
// Without a display each says so in one line (EClipError) and nothing else happens.
#pragma once

#include <string>

#include "pipeline.h"

struct TDesktopCommand {
  std::string File;    // IN for copy, OUT for paste
  std::string Format;  // --format
  TPipelineOptions Options;
};

int DesktopCopy(const TDesktopCommand& command);
int DesktopPaste(const TDesktopCommand& command);
int DesktopShow(const TDesktopCommand& command);
int DesktopFormats(const TDesktopCommand& command);

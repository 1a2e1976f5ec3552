// Building and reading compound files in tests: an image from a list of paths and bytes, and
// the list back from an image, both through the platform's structured storage.
#pragma once

#include <map>
#include <string>

#include "ole/storage.h"

// Path ("Dir/Sub/Stream", '/' between levels) to stream bytes.
using TStreamMap = std::map<std::string, std::string>;

// A compound file image holding the streams (storages made as the paths need them).
std::string BuildCompoundFile(const TStreamMap& streams);
// Every stream of the compound file in Image; the HRESULT of the first failing call.
HRESULT ReadCompoundStreams(const std::string& image, TStreamMap& streams);
// The bytes of a global memory block.
std::string GlobalBytes(HGLOBAL mem);
// A new movable block holding Bytes.
HGLOBAL GlobalFromBytes(const std::string& bytes);
// Names between the runtime's strings and OLE names (ASCII only).
WideString Wide(const std::string& s);
std::string Narrow(const WideString& s);

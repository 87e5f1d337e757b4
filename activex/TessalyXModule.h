// The control module's COM server: its one module record (live objects, locks, factories)
// and the class data of its automation classes, derived from the type library (program
// identifier = library name "." class name, description = the class's help string). The
// exports of TessalyXControls.ocx are thin guards over these functions.
#pragma once

#include <string>

#include "platform/com/ComObject.h"

// The module record; its factories are made on first use, which the module's load does.
TComModule& ControlModule();

const TComClassInfo& TessalyXClassInfo();
const TComClassInfo& TreeOptionsClassInfo();
const TComClassInfo& SelectFormatClassInfo();

// The per-class registry entries of every class that is not internal, naming modulePath.
HRESULT RegisterControlServer(const std::string& modulePath);
HRESULT UnregisterControlServer();

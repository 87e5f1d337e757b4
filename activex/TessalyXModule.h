// The control module's COM server: its one module record (live objects, locks, factories)
// and the class data of its five classes, derived from the type library where the library
// describes them (program identifier = library name "." class name, description = the
// class's help string) and fixed here for the two property pages ("<class> property page",
// no program identifier) and the control's own registry entries. The exports of
// TessalyXControls.ocx are thin guards over these functions.
#pragma once

#include <span>
#include <string>

#include "platform/com/ComObject.h"

// The module record; its factories are made on first use, which the module's load does.
// The option classes' factories are made here; the pages' and the control's are added by
// the parts of the module that hold them (AddPropertyPageFactories, the control's unit).
TComModule& ControlModule();

const TComClassInfo& TreeOptionsClassInfo();
const TComClassInfo& SelectFormatClassInfo();
const TComClassInfo& MainPropsClassInfo();
const TComClassInfo& SQLBuilderPropsClassInfo();
// The control: OLEMISC status 205201, toolbox bitmap 1, the verb "Properties".
const TComClassInfo& ControlClassInfo();
// The same record, under the name the control's unit uses.
const TComClassInfo& TessalyXClassInfo();

// The five classes in registration order: tree options, select format, the two pages, the
// control.
std::span<const TComClassInfo* const> ModuleClasses();

// Registers the embedded type library, then every class that is not internal, naming
// modulePath, as one change of the registry store: the classes file is written once, so a
// failure (E_FAIL) or a kill leaves it as it was.
HRESULT RegisterControlServer(const std::string& modulePath);
// Removes the classes' entries, then the type library's, as one change in the same way.
HRESULT UnregisterControlServer();

// The page factories, made by the pages' part of the module.
void AddPropertyPageFactories(TComModule& module);

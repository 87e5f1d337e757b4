// The property pages' class factories: the part of the module that links Qt, so the option
// classes' part stays usable without it.
#include "activex/TessalyXMainProps.h"
#include "activex/TessalyXModule.h"
#include "activex/TessalyXSQLBuilderProps.h"

void AddPropertyPageFactories(TComModule& module) {
    for (TComClassFactory* f : module.Factories())
        if (f->ClassInfo().Clsid == CLASS_TfmTSYOptions) return;  // already made
    module.AddFactory(
        new TComClassFactory(module, MainPropsClassInfo(), &TfmTSYOptionsPage::CreateForFactory));
    module.AddFactory(new TComClassFactory(module, SQLBuilderPropsClassInfo(),
                                           &TfmSQLBuilderOptionsPage::CreateForFactory));
}

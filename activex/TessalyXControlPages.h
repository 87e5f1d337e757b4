// What the property pages add to the control object: ISpecifyPropertyPages (the two pages,
// "Visual Options" first) and the handler of EditProperties and verb 0, which asks the
// host's site for its property frame and otherwise shows the platform's frame with the two
// pages over the control.
#pragma once

#include "activex/TessalyXControl.h"

// The control's pages in the order the frame shows them.
std::span<const CLSID> ControlPropertyPages();
// EditProperties: the site's frame when the site has one, else the platform frame (modal).
HRESULT EditControlProperties(TTessalyXControl& control);
// Adds the page part to every control made later and sets the EditProperties handler
// (the module does this while it loads).
void InstallControlPropertyPages();

// The control's stream form: the form's own properties (position, size, caption, colour,
// font, the control's BorderWidth in their place), then the control's published properties
// in declaration order, the option objects under nested names, written through ITessalyX
// and read back through its setters in stream order. The encoding is a small line-based
// UTF-8 text:
//
//   TESSALY-STREAM 1
//   object TessalyX: TTessalyX
//     Left = 0
//     Caption = 'TessalyX'
//     Connected = False
//     SyntaxProvider = xsSQL92
//     TreeOptions.UnionsNodeText = 'Union'
//   end
//
// Values: decimal integers, True/False, enumeration names of the type library, colours as
// unsigned 32-bit numbers (a system colour has the top bit set), nil for a component
// reference, and UTF-8 strings in single quotes with the escapes \\ \' \n \r \t and \xHH. Every
// line ends with "\n". Every published property is written, those of the option objects that
// the automation objects do not show included.
// The reader is strict: a wrong signature, a truncated line, an unknown property, a value of
// the wrong type, a text that is no valid UTF-8, a number outside the range the property pages allow (with the setter's own
// text and the line) or a text over the control's text limit ends the load with an error. A
// load is all or nothing: every line is read and checked before the first value is set, and
// a value refused while it is set puts back every value set before it. The control's parts
// also answer IPersistStreamInit and IPersistStorage with it, and the control's property bag
// loads the same way.
#pragma once

#include <string>

#include "activex/TessalyXControls_TLB.h"

class TTessalyX;

// Writes the form and the control as the stream text. A property that cannot be read, or a
// text over the limit (it would not load again), raises.
std::string SaveControlStream(ITessalyX* control, TTessalyX& form);
// Reads the whole text and checks every value, then sets them in stream order; raises
// EOleSysError on the first fault (STG_E_... codes, the setter's code for a refused value)
// with the control as it was.
void LoadControlStream(ITessalyX* control, TTessalyX& form, std::string_view text);

// Installs IPersistStreamInit and IPersistStorage on every control made later, and the
// all-or-nothing load of its property bag (the module does this while it loads).
void InstallControlPersistence();

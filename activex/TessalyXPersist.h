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
// reference, and strings in single quotes with the escapes \\ \' \n \r \t and \xHH. Every
// line ends with "\n". Every published property is written, those of the option objects that
// the automation objects do not show included.
// The reader is strict: a wrong signature, a truncated line, an unknown property, a value of
// the wrong type, a number outside the range the property pages allow (with the setter's own
// text and the line) or a string over 1 MiB ends the load with an error; what was set before
// stays set. The control's parts also answer IPersistStreamInit and IPersistStorage with it.
#pragma once

#include <string>

#include "activex/TessalyXControls_TLB.h"

class TTessalyX;

// Longest string value the reader accepts, in bytes.
constexpr std::size_t kMaxStreamString = 1u << 20;

// Writes the form and the control as the stream text. A property that cannot be read
// raises.
std::string SaveControlStream(ITessalyX* control, TTessalyX& form);
// Reads the text into the control in stream order; raises EOleSysError on the first fault
// (STG_E_... codes, E_FAIL for a refused value).
void LoadControlStream(ITessalyX* control, TTessalyX& form, std::string_view text);

// Installs IPersistStreamInit and IPersistStorage on every control made later (the module
// does this while it loads).
void InstallControlPersistence();

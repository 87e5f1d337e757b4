// The host's saved state of a control: a property-bag file (readable text) or a stream file,
// told apart by their content when loaded. Both go through the control's own persisted forms,
// which hold no password.
#pragma once

#include <filesystem>
#include <string>

#include "platform/com/ComObject.h"

// Loads the state file into the control; the failure's message, empty on success.
std::string LoadControlState(IUnknown* control, const std::filesystem::path& file);
// Saves the control's state: a stream file when the name ends in ".stream", else a property
// bag; the failure's message, empty on success. A failed save leaves no partial file.
std::string SaveControlState(IUnknown* control, const std::filesystem::path& file);

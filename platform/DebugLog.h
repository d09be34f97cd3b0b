#pragma once
// The one opt-in log: lines on standard error, only when the environment
// variable SORTELKA_DEBUG is set to something other than "" or "0". Nothing
// is logged otherwise; what the user must see goes to message boxes.

#include <string_view>

namespace platform {

/// Whether SORTELKA_DEBUG asks for the log (read once).
bool DebugLogEnabled();

/// Writes "sortelka: <source>: <message>" as one line when the log is on;
/// a trailing newline of `message` is dropped.
void DebugLog(std::string_view source, std::string_view message);

}  // namespace platform

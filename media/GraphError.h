#pragma once
// The error that the media graph raises: the engine's own description of the
// failure and its error code (libmpv's negative MPV_ERROR_* values).

#include <cstdint>
#include <stdexcept>
#include <string>

class GraphError : public std::runtime_error {
 public:
  /// `text` is the engine's description (cp1251; mpv's texts are ASCII).
  GraphError(const std::string& text, int code);

  /// The engine's error code, e.g. -13 for mpv's "loading failed".
  int code() const noexcept { return code_; }

  /// The code as the report writes it: the 32-bit two's complement pattern
  /// in upper-case hexadecimal without leading zeros, as Delphi's "%x" of an
  /// Integer prints it: -13 gives "FFFFFFF3", 255 gives "FF".
  std::string HexCode() const;

  /// The text of the standard error report: what() followed by " ($%x).",
  /// e.g. "loading failed ($FFFFFFF3).".
  std::string ReportText() const;

 private:
  int code_;
};

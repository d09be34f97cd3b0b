/*
 * Carries an engine failure as text and code, and formats both for the error report.
 */
#include "media/GraphError.h"

#include <cstdio>

GraphError::GraphError(const std::string& text, int code) : std::runtime_error(text), code_(code) {}

std::string GraphError::HexCode() const {
  char buf[16];
  // At most eight digits plus the terminator, so 16 bytes suffice.
  std::snprintf(buf, sizeof buf, "%X", static_cast<std::uint32_t>(code_));
  return buf;
}

std::string GraphError::ReportText() const {
  return std::string(what()) + " ($" + HexCode() + ").";
}

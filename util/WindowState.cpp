/*
 * Keeps the window's size, position and a few switches between runs, as short key=value lines in
 * one file of the user's private state folder. Loading reads the text, parses it line by line and
 * logs the lines it had to skip; saving formats the state and writes the file in one step. Every
 * field is optional: an absent or broken line leaves its field as it was, at first unset, and an
 * unset field writes no line.
 */
#include "util/WindowState.h"

#include <charconv>

#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/PrivateFile.h"

namespace {

constexpr char kFileName[] = "window";
// A few short lines; anything larger is no file of ours.
constexpr std::size_t kMaxFileSize = 4096;
// Beyond any screen, so a value past it is a broken line.
constexpr int kMaxCoordinate = 100000;

// The whole text must be one number within the bounds: "12px", "+5", " 5" and a value too large
// for int all give nothing.
std::optional<int> Number(std::string_view text, int lowest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < lowest || value > kMaxCoordinate) return std::nullopt;
  return value;
}

// "a<sep>b" as two numbers, each at least `lowest`.
bool Pair(std::string_view text, char sep, int lowest, std::optional<int>& a,
          std::optional<int>& b) {
  const std::size_t at = text.find(sep);
  if (at == std::string_view::npos) return false;
  const auto first = Number(text.substr(0, at), lowest);
  const auto second = Number(text.substr(at + 1), lowest);
  if (!first || !second) return false;
  // Assigned only once both halves have parsed, so "800x" changes neither field.
  a = first, b = second;
  return true;
}

bool Flag(std::string_view text, std::optional<bool>& flag) {
  if (text != "0" && text != "1") return false;
  flag = text == "1";
  return true;
}

bool TakeLine(std::string_view key, std::string_view value, WindowState& state) {
  // A size starts at 1, so "0x600" is refused, while a position may be negative: "-5,20" gives X
  // -5 and Y 20.
  if (key == "size") return Pair(value, 'x', 1, state.Width, state.Height);
  if (key == "position") return Pair(value, ',', -kMaxCoordinate, state.X, state.Y);
  if (key == "maximised") return Flag(value, state.Maximised);
  if (key == "subfolders") return Flag(value, state.SubFolders);
  if (key == "opennext") return Flag(value, state.OpenNext);
  return false;
}

}  // namespace

WindowState ParseWindowState(std::string_view text, std::vector<std::string>& skipped) {
  WindowState state;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without its newline takes all that is left; npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before empty lines are passed over, so the number reported is the line's place in
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !TakeLine(line.substr(0, eq), line.substr(eq + 1), state))
      skipped.push_back("line " + std::to_string(number) + ": " + std::string(line));
  }
  return state;
}

std::string WindowStateText(const WindowState& s) {
  std::string text;
  if (s.Width && s.Height)
    text += "size=" + std::to_string(*s.Width) + "x" + std::to_string(*s.Height) + "\n";
  if (s.Maximised) text += std::string("maximised=") + (*s.Maximised ? "1" : "0") + "\n";
  if (s.X && s.Y) text += "position=" + std::to_string(*s.X) + "," + std::to_string(*s.Y) + "\n";
  if (s.SubFolders) text += std::string("subfolders=") + (*s.SubFolders ? "1" : "0") + "\n";
  if (s.OpenNext) text += std::string("opennext=") + (*s.OpenNext ? "1" : "0") + "\n";
  return text;
}

WindowState LoadWindowState() {
  platform::PrivateRefusal refusal;
  const platform::PrivateFolder folder =
      platform::PrivateFolder::Open(platform::PrivatePlace::kState, false, refusal);
  std::string text;
  if (folder.IsOpen()) folder.Read(kFileName, kMaxFileSize, text, refusal);
  // Opening and reading share one refusal, so this check covers both.
  if (refusal) {
    // A missing folder or file is normal before the first save and is not logged.
    if (refusal.kind != platform::PrivateRefusal::kSystem || refusal.error != ENOENT)
      platform::DebugLog("window state", "not read: " + platform::Utf8FromCp1251(refusal.Text()));
    return {};
  }
  std::vector<std::string> skipped;
  WindowState state = ParseWindowState(text, skipped);
  for (const auto& line : skipped) platform::DebugLog("window state", "skipped " + line);
  return state;
}

bool SaveWindowState(const WindowState& state) {
  platform::PrivateRefusal refusal;
  const platform::PrivateFolder folder =
      platform::PrivateFolder::Open(platform::PrivatePlace::kState, true, refusal);
  if (folder.IsOpen()) folder.WriteAtomically(kFileName, WindowStateText(state), refusal);
  if (refusal)
    platform::DebugLog("window state", "not written: " + platform::Utf8FromCp1251(refusal.Text()));
  return !refusal;
}

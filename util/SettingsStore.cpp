/*
 * Turns the four settings into key=value text and back, and works out the paths that depend on
 * where the program runs from. Load parses the text found at the store's path, while Save builds
 * the whole text anew from the struct. The two share keepFile_, so Load must have run before Save
 * for a foreign file at the path to be left alone.
 */
#include "util/SettingsStore.h"

#include <algorithm>
#include <cstdlib>

#include "platform/CodePage.h"
#include "util/SettingsFile.h"

namespace {

const char* const kKeyDir = "EditDir.Text";
const char* const kKeyDelDir = "EditDelDir.Text";
const char* const kKeyMask = "EditMask.Text";
const char* const kKeyBibl = "EditBibl.Text";

}  // namespace

std::string SettingsText(const Settings& settings) {
  std::string text;
  for (auto [key, value] :
       {std::pair{kKeyDir, &settings.SourceFolder}, std::pair{kKeyDelDir, &settings.TrashFolder},
        std::pair{kKeyMask, &settings.MaskList}, std::pair{kKeyBibl, &settings.LibraryRoot}})
    text += std::string(key) + "=" + *value + "\r\n";
  return text;
}

Settings ParseSettings(std::string_view content) {
  const auto lines = SplitSettingsLines(content);
  // The braces fill Settings by position, so these lookups must follow the order of its fields;
  // the order of the lines in the file does not matter.
  return {SettingsValue(lines, kKeyDir), SettingsValue(lines, kKeyDelDir),
          SettingsValue(lines, kKeyMask), SettingsValue(lines, kKeyBibl)};
}

std::optional<Settings> SettingsStore::Load() {
  if (!SettingsFileExists(path_)) return std::nullopt;
  try {
    return ParseSettings(ReadSettingsFile(path_));
  } catch (const NotASettingsFile&) {
    keepFile_ = true;  // not the user's settings: left alone at the end too
    throw;
  }
}

void SettingsStore::Save(const Settings& settings) const {
  if (keepFile_) return;
  MakeSettingsFolder(path_);
  WriteSettingsFile(path_, SettingsText(settings));
}

std::string UserConfigSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over. With HOME unset too, the result starts at
  // "/.config".
  const std::string config =
      xdg && xdg[0] == '/' ? xdg : std::string(home ? home : "") + "/.config";
  return config + "/sortelka/ops.txt";
}

std::string SettingsPathFor(const std::string& exeFolder,
                            const std::vector<std::string>& installFolders) {
  // Folders are compared as plain strings: "/usr/bin/" does not match an entry "/usr/bin".
  if (std::find(installFolders.begin(), installFolders.end(), exeFolder) != installFolders.end())
    return UserConfigSettingsPath();
  return exeFolder + "ops.txt";
}

std::string SourceFolderFor(const std::string& exeFolder,
                            const std::vector<std::string>& installFolders,
                            const std::string& home) {
  const bool installed =
      std::find(installFolders.begin(), installFolders.end(), exeFolder) != installFolders.end();
  return platform::ExactCp1251FromUtf8(installed ? home : exeFolder).value_or("");
}

#pragma once
// The four settings that carry from one run to the next: read from the
// settings file at start, written back at the end. Which keys, in which
// order, and when the file is left alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The texts of the four boxes, cp1251.
struct Settings {
  std::string SourceFolder, TrashFolder, MaskList, LibraryRoot;
};

/// The file's text: "EditDir.Text=", "EditDelDir.Text=", "EditMask.Text=",
/// "EditBibl.Text=" lines in this order, each followed by its value and CR LF.
std::string SettingsText(const Settings& settings);
/// The value of each key in the file's text; a key that no line names
/// gives an empty value.
Settings ParseSettings(std::string_view content);

class SettingsStore {
 public:
  /// `path` as the kernel names it (not cp1251).
  explicit SettingsStore(std::string path) : path_(std::move(path)) {}

  /// The saved settings, or nothing when no file lies at the path. What
  /// lies there but is no settings file throws NotASettingsFile and is left
  /// alone by Save too; a file that cannot be read throws std::system_error.
  std::optional<Settings> Load();
  /// Writes the settings (making the file's folders when missing), unless
  /// Load found no settings file at the path. Throws std::system_error.
  void Save(const Settings& settings) const;

 private:
  std::string path_;
  bool keepFile_ = false;
};

/// ops.txt in the user's configuration folder ($XDG_CONFIG_HOME/sortelka,
/// else ~/.config/sortelka).
std::string UserConfigSettingsPath();
/// ops.txt beside the executable, whose folder is `exeFolder` (with its
/// trailing "/"); in the user's configuration folder instead when that is
/// one of the folders the program is installed into.
std::string SettingsPathFor(const std::string& exeFolder,
                            const std::vector<std::string>& installFolders);

/// The source folder of a start without a settings file, cp1251: the
/// executable's folder, or `home` when that folder is one of
/// `installFolders` (a system folder is no place to sort). Empty when the
/// folder's name has no exact cp1251 form.
std::string SourceFolderFor(const std::string& exeFolder,
                            const std::vector<std::string>& installFolders,
                            const std::string& home);

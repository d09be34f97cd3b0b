// Save with rename: the selected file goes under a new name, cleaned of
// what a file name cannot hold, into the folder chosen in the dialog.

#include "app/Application.h"
#include "app/Main.h"
#include "dialogs/MoveRenFile.h"
#include "media/FilterGraph.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "util/TextUtils.h"
#include "util/UnitFindFiles.h"

namespace {

// Leading dots would hide the file on this system (as trailing ones vanish
// on Windows): they leave the name too.
std::string VisibleFileName(const std::string& cleaned) {
  size_t start = 0;
  while (start < cleaned.size() &&
         (cleaned[start] == '.' || static_cast<unsigned char>(cleaned[start]) <= 32))
    ++start;
  return cleaned.substr(start);
}

}  // namespace

void TFormMV::SaveSelectedAs() {
  const int row = SelectedRow();
  if (row < 0 || !OKRightDlg) return;
  const std::string source = RowPath(row);
  const CapturedRow moved = CaptureRow(row);
  const std::string fileName = ExtractFileName(source);
  const std::string ext = FileExtension(fileName);
  const std::string baseName = fileName.substr(0, fileName.size() - ext.size());

  TagTitle.clear(), TagArtist.clear(), TagAlbum.clear(), TagYear.clear();
  ReadTagsByExtension(source);

  const MoveRenameResult chosen = OKRightDlg->Run({.File = source,
                                                   .Title = TagTitle,
                                                   .Artist = TagArtist,
                                                   .Album = TagAlbum,
                                                   .Year = TagYear,
                                                   .BaseName = baseName,
                                                   .StartFolder = Text(EditBibl)});
  if (!chosen.Accepted) return;

  const std::string newName = VisibleFileName(CleanFileName(Trim(chosen.Name)));
  if (newName.empty()) return;  // nothing left to name the file by: as if cancelled
  const std::string& folder = chosen.Folder;
  const std::string target = folder + platform::kSeparator + newName + ext;
  if (platform::FileExists(target)) {
    ShowMessage(platform::Cp1251FromUtf8(" Ошибка ! файл ") + target +
                platform::Cp1251FromUtf8(" уже существует, пренос НЕ ВОЗМОЖЕН !"));
    return;
  }
  if (!FilterGraph->Active()) return;
  const FullScreenKept kept(*this);
  FilterGraph->GraphStop();
  FilterGraph->GraphClear();
  if (MoveStep(folder, source, newName + ext, moved)) lastSaveAsFolder_ = folder;
}

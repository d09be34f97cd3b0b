// Shows one of the relocation dialogs filled with demo texts, for a look
// under a real X server: dialogs_demo move|newdir FOLDER
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "dialogs/CNewDir.h"
#include "dialogs/FolderBrowser.h"
#include "dialogs/MoveRenFile.h"
#include "platform/CodePage.h"
#include "qtbase/WidgetText.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc < 3) return 2;
  // The dialogs take cp1251 text, so the argument is converted on the way in, and the results are
  // converted back for printing.
  const std::string folder = platform::Cp1251FromUtf8(argv[2]);
  TOKRightDlg dlg;
  TFormCreateDir newDir;
  auto u = [](const char* utf8) { return platform::Cp1251FromUtf8(utf8); };
  if (std::strcmp(argv[1], "move") == 0) {
    TOKRightDlg::SetText(dlg.LON, folder + u("/Входящие/track07.mp3"));
    TOKRightDlg::SetText(dlg.LY, "1999");
    TOKRightDlg::SetText(dlg.LT, u("Звезда по имени Солнце"));
    TOKRightDlg::SetText(dlg.LA, u("Кино"));
    TOKRightDlg::SetText(dlg.LAl, u("Лучшее"));
    // Builds the name from the tag labels, so they must be filled first.
    dlg.ComposeName();
    // StartFolder is where F1 returns to; the list is opened on the folder separately.
    dlg.StartFolder = folder;
    dlg.DLBox->OpenFolder(folder);
    dlg.exec();
    std::printf("Accepted=%d EN=%s LabelND=%s\n", dlg.Accepted,
                platform::Utf8FromCp1251(TOKRightDlg::Text(dlg.EN)).c_str(),
                platform::Utf8FromCp1251(dlg.LabelND->Path()).c_str());
  } else {
    newDir.LabelRootDir->SetPath(folder);
    // exec() blocks until the dialog closes, so a timer firing inside its event loop puts the text
    // in.
    QTimer::singleShot(100, &newDir, [&] { newDir.EditNewDir->setText(Ru("рок")); });
    newDir.exec();
  }
  return 0;
}

#include "app/Application.h"
#include "app/Main.h"
#include "dialogs/CNewDir.h"
#include "dialogs/MoveRenFile.h"
#include "media/MediaSetup.h"

int main(int argc, char** argv) {
  media::PrepareApplication();
  TApplication app(argc, argv);
  TFormMV form(SettingsFilePath());
  // Both dialogs live for the whole run, hidden between showings.
  TOKRightDlg okRightDlg;
  TFormCreateDir formCreateDir;
  form.show();
  const int result = app.exec();
  form.FormDestroy();
  return result;
}

/*
 * Runs the program: a command line may end it early, otherwise one window serves until the event
 * loop returns.
 */
#include "app/Application.h"
#include "app/DesktopIntegration.h"
#include "app/Main.h"
#include "app/QtMessageLog.h"
#include "dialogs/CNewDir.h"
#include "dialogs/MoveRenFile.h"
#include "media/MediaSetup.h"

int main(int argc, char** argv) {
  // Zero or above is the exit status; a negative one starts the window.
  if (const int status = HandleCommandLine(argc, argv); status >= 0) return status;
  RouteQtMessagesToLog();
  media::PrepareApplication();
  TApplication app(argc, argv);
  FollowDesktopConventions(app);
  TFormMV form(SettingsFilePath());
  // Both dialogs live for the whole run, hidden between showings.
  TOKRightDlg okRightDlg;
  TFormCreateDir formCreateDir;
  form.show();
  QtMessagesAfterWindowShown();
  const int result = app.exec();
  // Runs while both dialogs and the application still exist.
  form.FormDestroy();
  return result;
}

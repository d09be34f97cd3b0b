#include "app/Application.h"
#include "app/Main.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TFormMV form(SettingsFilePath());
  form.show();
  const int result = app.exec();
  form.FormDestroy();
  return result;
}

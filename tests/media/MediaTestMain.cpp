// GoogleTest main with a QApplication: the media layer needs Qt's event
// loop. Offscreen unless the environment names another platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "media/MediaSetup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  return RUN_ALL_TESTS();
}

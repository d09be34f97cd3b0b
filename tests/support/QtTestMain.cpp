// GoogleTest entry for tests that need the application object.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "tests/support/TempFolder.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // Moves that tests make are journalled here, never in the user's state.
  const testsupport::TempFolder state;
  qputenv("XDG_STATE_HOME", state.path().c_str());
  TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

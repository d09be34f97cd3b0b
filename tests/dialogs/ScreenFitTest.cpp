/*
 * Checks the window fitting twice: first the pure calculation in FittedGeometry on a table of
 * made-up screens, then FitToScreen on a real dialog that is shown far too large.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>

#include "qtbase/ScreenFit.h"
#include "tests/support/QtPrinters.h"

// A 1024x600 screen at 1.5x is 683x400 in Qt's units; a panel takes a strip.
TEST(ScreenFit, LargerWindowsShrinkWithTheirProportionsAndStayOnTheScreen) {
  const QRect small(0, 0, 683, 400);
  const QMargins frame(1, 20, 1, 1);
  // The position is that of the frame, the size that of the client area. The frame leaves 681x379
  // of the small screen, so 694x440 shrinks by 379/440 to 597x379. A 300x200 window takes 302x221
  // with its frame, so it moves to 683-302=381 and 400-221=179. In the last case 700x500 would
  // become 530x379, but the minimum raises the height to 450 and the bottom runs off.
  struct Case {
    const char* what;
    QPoint at;
    QSize size, minimum;
    QRect available, fitted;
  } cases[] = {
      {"fits: kept", {10, 10}, {600, 300}, {100, 100}, small, {10, 10, 600, 300}},
      {"the main window, 694x440", {0, 0}, {694, 440}, {400, 136}, small, {0, 0, 597, 379}},
      {"the move dialog, 675x461", {0, 0}, {675, 461}, {340, 352}, small, {0, 0, 554, 379}},
      {"partly off the right and bottom: moved in",
       {600, 300},
       {300, 200},
       {1, 1},
       small,
       {381, 179, 300, 200}},
      {"above and left of the area: moved in",
       {-50, -10},
       {300, 200},
       {1, 1},
       QRect(0, 30, 683, 370),
       {0, 30, 300, 200}},
      {"minimum larger than the room: the title bar stays on",
       {0, 0},
       {700, 500},
       {500, 450},
       small,
       {0, 0, 530, 450}},
  };
  for (const auto& c : cases) {
    const QRect got = FittedGeometry(c.at, c.size, c.minimum, frame, c.available);
    EXPECT_EQ(got.topLeft(), c.fitted.topLeft()) << c.what;
    EXPECT_EQ(got.size(), c.fitted.size()) << c.what;
  }
}

// On a real screen the window is fitted as it shows.
TEST(ScreenFit, AWindowShownLargerThanItsScreenIsFitted) {
  QDialog dialog;
  const QRect available = dialog.screen()->availableGeometry();
  dialog.resize(available.width() * 2, available.height() * 3);
  dialog.move(available.topLeft());
  FitToScreen(&dialog);
  dialog.show();
  EXPECT_LE(dialog.frameGeometry().height(), available.height());
  EXPECT_LE(dialog.width(), available.width());
  EXPECT_TRUE(available.contains(dialog.geometry()));
}

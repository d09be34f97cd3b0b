#include "qtbase/ScreenFit.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

QRect FittedGeometry(const QPoint& frameTopLeft, const QSize& size, const QSize& minimum,
                     const QMargins& frame, const QRect& available) {
  const QSize room = available.size().shrunkBy(frame);
  QSize fitted = size;
  if (fitted.width() > room.width() || fitted.height() > room.height()) {
    const double factor =
        std::min(double(room.width()) / size.width(), double(room.height()) / size.height());
    fitted = QSize(int(size.width() * factor), int(size.height() * factor)).expandedTo(minimum);
  }
  // Frame and all inside the area; a window still too large keeps its
  // title bar on the screen.
  const QSize framed = fitted.grownBy(frame);
  QPoint at = frameTopLeft;
  at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - framed.width())));
  at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - framed.height())));
  return {at, fitted};
}

void FitToScreen(QWidget* window) {
  // Popups, tooltips and the like are placed by Qt itself, frameless.
  const Qt::WindowType type = window->windowType();
  if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog) ||
      window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
    return;
  const QScreen* screen = window->screen();
  if (!screen) return;
  // Before the first showing the desktop has framed nothing yet: leave
  // room for a title bar and borders as the style draws them.
  QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                 window->geometry().top() - window->frameGeometry().top(),
                 window->frameGeometry().right() - window->geometry().right(),
                 window->frameGeometry().bottom() - window->geometry().bottom());
  if (frame.isNull()) {
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    frame = QMargins(border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + border,
                     border, border);
  }
  // For a window, pos() and move() are the frame's top left.
  const QRect fitted = FittedGeometry(window->pos(), window->size(),
                                      window->minimumSizeHint().expandedTo(window->minimumSize()),
                                      frame, screen->availableGeometry());
  if (fitted.size() != window->size()) window->resize(fitted.size());
  if (fitted.topLeft() != window->pos()) window->move(fitted.topLeft());
}

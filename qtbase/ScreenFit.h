#pragma once
// Windows that fit the screen: a window or dialog larger than the screen's
// available area (a 1024x600 netbook at 1.5x scale) is shrunk to fit with
// its proportions kept, and none is placed partly off the screen.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

/// Where a window goes on a screen area `available`: `size` is its size
/// without the frame, which adds `frame`; `frameTopLeft` is where the frame
/// begins. The size is scaled down by one factor for width and height until
/// the framed window fits (never below `minimum`); the frame's top left is
/// then moved so that it lies inside the area. A window that fits keeps its
/// size. The result: the new size, and the frame's top left.
QRect FittedGeometry(const QPoint& frameTopLeft, const QSize& size, const QSize& minimum,
                     const QMargins& frame, const QRect& available);

/// Applies FittedGeometry to a window or dialog about to be shown, on its
/// screen; a maximised or full-screen window is the desktop's to place, a
/// popup Qt's.
void FitToScreen(QWidget* window);

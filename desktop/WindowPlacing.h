#pragma once

#include <QPointF>
#include <optional>

class QRect;
class QWidget;

inline constexpr int twipsPerPixel = 15;

// Moves a top-level window's outer frame to its saved top-left corner, in twips. A saved place off
// every screen (a monitor since unplugged) is brought back: a dialog is centred over its parent, a
// main window moved onto the nearest screen. Returns false, and moves nothing, without a corner.
bool PlaceWindow(QWidget& window, std::optional<QPointF> twips);

// The window's outer frame as the window system has it now. QWidget::frameGeometry() keeps the
// frame of the last move or resize, and a window manager that frames a window where it stands
// sends neither.
QRect OuterFrame(const QWidget& window);

// Centres a dialog over its parent window (or its screen when it has none).
void CentreOverParent(QWidget& window);

// The same for a window being shown, and once more when it is first on the screen if a window
// manager has framed it meanwhile and nothing has moved it: only then is the frame known.
void CentreOverParentWithFrame(QWidget& window);

// The window's outer top-left corner, in twips, to be saved.
QPointF TopLeftTwips(const QWidget& window);

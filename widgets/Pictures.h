#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's own pictures, drawn from SVG at build time for the screen scales 100, 125, 150
// and 200 % and compiled in (":/pictures/<name>-<percent>.argb", raw pixels):
//   20 x 20 commands: register, delete, change, capacity, save, dial, each with a greyed
//   "<name>_off" twin, and exit, help;
//   32 x 32: pelnova (the program icon), blink1 and blink2 (the about box's blinking picture).

// The picture at size logical pixels, sharp on the screen with the highest pixel ratio.
// A null pixmap when there is no picture of that name.
QPixmap Picture(const QString& name, QSize size);
// The same for an explicit device pixel ratio.
QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio);

// The highest device pixel ratio of the screens (1 without a QGuiApplication).
qreal ScreenPixelRatio();

// Any compiled-in drawing by its resource path without the scale (":/pointers/click"): the one
// drawn for the pixels needed, else the next larger one scaled down (the largest scaled up).
QPixmap DrawnPixmap(const QString& resourcePath, QSize size, qreal devicePixelRatio);

// Qt's picture of the Fusion style's group box frame, drawn into the program at build time
// (":/styles/group_box_frame.argb").
QPixmap GroupBoxFrame();

// The program icon in the sizes the window system asks for.
QIcon ProgramIcon();
// A picture as an icon (the blink frames serve as a window icon).
QIcon PictureIcon(const QString& name);

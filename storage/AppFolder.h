#pragma once

#include <QByteArray>
#include <QString>

// The folder of the running program, ending in exactly one separator. Every file of the program
// is this folder followed by a bare file name; the working folder plays no part.
QString AppFolder();

// The help file beside the program.
inline constexpr QLatin1String helpFileName("PELNOVA210HELP.hlp");

// The same rule for any folder path.
QString WithTrailingSeparator(const QString& folder);

// A path, ending in a separator, that reaches the folder named by these bytes, whatever their
// encoding.
QString FolderPath(const QByteArray& folder);

#pragma once

#include <QString>

// The folder of the running program, ending in exactly one separator. Every file of the program
// is this folder followed by a bare file name; the working folder plays no part.
QString AppFolder();

// The same rule for any folder path.
QString WithTrailingSeparator(const QString& folder);

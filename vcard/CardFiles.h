#pragma once

#include "vcard/BookCards.h"

#include <QString>

// The whole of one conversion, file to file, for the window and the command line alike. The
// output is written only when everything has succeeded, through the book's safe replacement.
struct CardFileResult {
    bool ok = false;
    QString report; // what was done, or why nothing was written
};

CardFileResult ExportFile(const QString& bookPath, const QString& vcfPath, VCard::Version version,
                          ReadingDictionary* dictionary, const Progress& progress = {});
// intoPath empty: a new book.
CardFileResult ImportFile(const QString& vcfPath, const QString& intoPath, const QString& bookPath,
                          ReadingDictionary* dictionary, const Progress& progress = {});

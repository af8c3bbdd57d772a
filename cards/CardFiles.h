#pragma once

#include "cards/BookCards.h"

#include <QString>
#include <optional>

// The whole of one conversion, file to file, for the window and the command line alike. The
// output is written only when everything has succeeded, through the book's safe replacement.
struct CardFileResult {
    bool ok = false;
    QString report;         // what was done, or why nothing was written
    int leftOut = 0;        // cards or numbers with a number that gave no entry
    bool cancelled = false; // the user cancelled the readings: nothing was written
};

// linked: the entries that each card of the last sync gave, each group written as one card.
CardFileResult ExportFile(const QString& bookPath, const QString& vcfPath, VCard::Version version,
                          ReadingDictionary* dictionary,
                          const std::vector<std::vector<CardEntry>>& linked = {},
                          const Progress& progress = {});
// intoPath empty: a new book. An import that adds no entry writes nothing and is not ok.
CardFileResult ImportFile(const QString& vcfPath, const QString& intoPath, const QString& bookPath,
                          ReadingDictionary* dictionary, const Progress& progress = {},
                          const ReadingsAsker& ask = {});

// How many entries the book at path holds; nothing when it is no book this program loads.
std::optional<int> BookEntryCount(const QString& path);
// The two names lead to one file (links followed).
bool SameFile(const QString& a, const QString& b);

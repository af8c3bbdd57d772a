/*
 * Runs each conversion in memory first and touches the output file last, so any earlier failure
 * leaves that file as it was. An export reads the book, turns it into cards and replaces the .vcf;
 * an import reads the cards, optionally a book to add to, merges the two and replaces the book.
 * Failures come back as a result whose report is the message for the user, not as exceptions.
 */
#include "cards/CardFiles.h"

#include "storage/BookFile.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Far above any real address book, photos included; keeps a wrong choice of file from filling the
// memory.
constexpr qint64 largestCardFile = 64 * 1024 * 1024;

QString ShownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// On false, failure holds the finished message, telling apart an unreadable file, a foreign format
// and a damaged book; on true it is left untouched.
bool ReadBookFile(const QString& path, PhoneBook& book, QString& failure) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) {
        failure = QStringLiteral("データーファイル（%1）を読み込めませんでした。").arg(ShownPath(path));
        return false;
    }
    const LoadResult loaded = ReadBook(bytes, book);
    if (loaded.outcome == LoadOutcome::WrongHeader) {
        failure =
            QStringLiteral("読み込まれたファイル（%1）はＰＥＬＮＯＶＡVer.2.10で使えない形式のファイルです。")
                .arg(ShownPath(path));
        return false;
    }
    if (loaded.outcome != LoadOutcome::Loaded) {
        failure = QStringLiteral("データーファイル（%1）が壊れているため読み込めませんでした。")
                      .arg(ShownPath(path));
        return false;
    }
    return true;
}

QString NotWritten(const QString& path) {
    return QStringLiteral("ファイル（%1）に書き込めませんでした。").arg(ShownPath(path));
}

} // namespace

CardFileResult ExportFile(const QString& bookPath, const QString& vcfPath, VCard::Version version,
                          ReadingDictionary* dictionary, const std::vector<std::vector<CardEntry>>& linked,
                          const Progress& progress) {
    PhoneBook book;
    QString failure;
    if (!ReadBookFile(bookPath, book, failure)) {
        return {false, failure};
    }
    const CardExport cards = ExportBook(book, version, dictionary, linked, progress);
    if (!ReplaceFile(vcfPath, cards.cards)) {
        return {false, NotWritten(vcfPath)};
    }
    return {true, ExportReport(book.Count(), cards, version)};
}

CardFileResult ImportFile(const QString& vcfPath, const QString& intoPath, const QString& bookPath,
                          ReadingDictionary* dictionary, const Progress& progress, const ReadingsAsker& ask) {
    QByteArray vcf;
    if (!ReadWholeFile(vcfPath, vcf, largestCardFile)) {
        return {false, QStringLiteral("vCardファイル（%1）を読み込めませんでした。").arg(ShownPath(vcfPath))};
    }
    PhoneBook book;
    QString failure;
    if (!intoPath.isEmpty() && !ReadBookFile(intoPath, book, failure)) {
        return {false, failure};
    }
    // A null book means there are no existing entries to compare with for duplicates. The book is
    // only read here; AddEntries below changes it.
    const CardImport import =
        ImportCards(vcf, intoPath.isEmpty() ? nullptr : &book, dictionary, progress, ask);
    if (import.cards == 0) {
        return {false,
                QStringLiteral("vCardファイル（%1）にカードがありませんでした。").arg(ShownPath(vcfPath))};
    }
    if (import.cancelled) {
        return {false, QStringLiteral("取り込みを取りやめました。ファイルには何も書き込んでいません。"), 0,
                true};
    }
    // A negative count is taken as 0, so that the total in the message below stays sensible.
    const int before = std::max<int>(book.Count(), 0);
    // More entries counted than listed means the list was cut at mostEntries. Testing this first
    // matters: the cut list could still fit an empty book, and the remainder would be lost.
    if (import.entryCount > int(import.entries.size()) || !AddEntries(book, import.entries)) {
        return {false, TooManyMessage(before + import.entryCount) + u'\n' + ImportNotes(import), import.lost};
    }
    if (import.entries.empty()) {
        return {false,
                QStringLiteral(
                    "vCard %1枚から取り込める項目がなかったので、ファイルには何も書き込んでいません。\n")
                        .arg(import.cards) +
                    ImportNotes(import),
                import.lost};
    }
    // The result goes to bookPath; intoPath is only read, so the two may differ.
    if (!ReplaceFile(bookPath, BookBytes(book))) {
        return {false, NotWritten(bookPath) + u'\n' + ImportNotes(import), import.lost};
    }
    return {true, ImportReport(import, book.Count()), import.lost};
}

std::optional<int> BookEntryCount(const QString& path) {
    PhoneBook book;
    QString failure;
    if (!ReadBookFile(path, book, failure)) {
        return std::nullopt;
    }
    return std::max<int>(book.Count(), 0);
}

// The canonical path of a file that does not exist is empty, so without the first test two missing
// files would count as the same.
bool SameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

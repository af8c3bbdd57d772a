/*
 * Turns a list of arguments into one export or import and an exit status. Options and plain
 * arguments are gathered first, in whatever order they come, then checked as a combination, so a
 * wrong call ends before the output name is looked at or the dictionary opened. The conversion's
 * own report goes to stdout on success and to stderr otherwise. The status is 0 for success or
 * help, 1 for a refused or failed conversion, 2 for wrong arguments.
 */
#include "vcard/CommandLine.h"

#include "desktop/Console.h"
#include "storage/SafeFile.h"
#include "vcard/CardFiles.h"

#include <cstdio>

namespace {

const char usage[] =
    "使い方:\n"
    "  pelvcard                                          窓を開きます\n"
    "  pelvcard --export BOOK OUT.vcf [--v21] [--force]  データーファイルをvCardに書き出します\n"
    "  pelvcard --import IN.vcf [--into BOOK] OUT [--force]\n"
    "                                                    vCardをデーターファイルに取り込みます\n"
    "  --v21    携帯電話向けのvCard 2.1（Shift_JIS）で書き出します（既定は3.0、UTF-8）\n"
    "  --into   既にあるデーターファイル BOOK に追加したものを OUT に保存します\n"
    "  --force  OUT が既にあれば置き換えます（付けなければ何も書きません）\n";

// Adds a newline only if the text lacks one, so usage, which ends in one, gets no blank line after
// it.
void Print(std::FILE* to, const QString& text) {
    WriteText(to, text.endsWith(u'\n') ? text : text + u'\n');
}

int WrongArguments() {
    Print(stderr, QString::fromUtf8(usage));
    return 2;
}

} // namespace

int RunCommandLine(const QStringList& arguments) {
    QStringList plain;
    bool v21 = false;
    bool force = false;
    QString direction;
    QString into;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--help" || a == u"-h") {
            Print(stdout, QString::fromUtf8(usage));
            return 0;
        }
        if (a == u"--export" || a == u"--import") {
            if (!direction.isEmpty()) {
                return WrongArguments();
            }
            direction = a;
        } else if (a == u"--v21") {
            v21 = true;
        } else if (a == u"--force") {
            force = true;
        } else if (a == u"--into") {
            // Steps i onto the value, so the loop doesn't also count it among the plain arguments.
            if (++i >= arguments.size() || !into.isEmpty()) {
                return WrongArguments();
            }
            into = arguments[i];
        } else if (a.startsWith(u"--")) {
            return WrongArguments();
        } else {
            plain << a;
        }
    }
    const bool exporting = direction == u"--export";
    // With --import a.vcf --into b c, plain holds a.vcf and c, and b is in into.
    if (direction.isEmpty() || plain.size() != 2 || (exporting && !into.isEmpty()) || (!exporting && v21)) {
        return WrongArguments();
    }
    const QString& output = plain[1];
    // A script cannot answer the window's question, so replacing is asked for up front. A link
    // that leads nowhere is there too: writing would create the file it names.
    if (NameTaken(output) && !force) {
        Print(stderr,
              QStringLiteral("%1 は既にあります。置き換えるには --force を付けて下さい。").arg(output));
        return 1;
    }
    // Owned here and only lent to the conversion, so it must live until that returns.
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    const CardFileResult result =
        exporting
            ? ExportFile(plain[0], output, v21 ? VCard::Version::V21 : VCard::Version::V30, dictionary.get())
            : ImportFile(plain[0], into, output, dictionary.get());
    Print(result.ok ? stdout : stderr, result.report);
    return result.ok ? 0 : 1;
}

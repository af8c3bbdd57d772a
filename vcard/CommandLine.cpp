#include "vcard/CommandLine.h"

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
    "  --force  OUT が既にあれば置き換えます（付けなければ何も書きません）\n"
    "  --       これより後はすべてファイル名です（- で始まる名前に）\n"
    "  ふりがなが分からないカードは取り込まず、名前と理由を示します。\n"
    "終了状態:\n"
    "  0  すべて書き出した、またはすべて取り込んだ\n"
    "  1  失敗した、または取り込める項目がなかった（何も書いていません）\n"
    "  2  引数が違う（何もしていません）\n"
    "  3  取り込んだが、電話番号のあるカードの一部を取り込めなかった（理由は標準エラー出力に）\n";

void Print(std::FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
    if (!text.endsWith(u'\n')) {
        std::fputc('\n', to);
    }
}

int WrongArguments(const QString& argument = {}) {
    if (!argument.isEmpty()) {
        Print(stderr, QStringLiteral("「%1」は使えない引数です。").arg(argument));
    }
    std::fputs(usage, stderr);
    return 2;
}

} // namespace

int RunCommandLine(const QStringList& arguments) {
    QStringList plain;
    bool v21 = false;
    bool force = false;
    QString direction;
    QString into;
    // The usage is asked for alone; beside a command it is a wrong argument, not a file.
    if (arguments.size() == 2 && (arguments[1] == u"--help" || arguments[1] == u"-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!options) {
            plain << a;
        } else if (a == u"--") {
            options = false;
        } else if (a == u"--export" || a == u"--import") {
            if (!direction.isEmpty()) {
                return WrongArguments();
            }
            direction = a;
        } else if (a == u"--v21") {
            v21 = true;
        } else if (a == u"--force") {
            force = true;
        } else if (a == u"--into") {
            if (++i >= arguments.size() || !into.isEmpty()) {
                return WrongArguments();
            }
            into = arguments[i];
        } else if (a.startsWith(u'-') && a != u"-") {
            return WrongArguments(a);
        } else {
            plain << a;
        }
    }
    const bool exporting = direction == u"--export";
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
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    const CardFileResult result =
        exporting
            ? ExportFile(plain[0], output, v21 ? VCard::Version::V21 : VCard::Version::V30, dictionary.get())
            : ImportFile(plain[0], into, output, dictionary.get());
    Print(result.ok && result.leftOut == 0 ? stdout : stderr, result.report);
    if (!result.ok) {
        return 1;
    }
    return result.leftOut > 0 ? 3 : 0;
}

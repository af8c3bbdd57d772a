// The inputs of bench/vcard_memory.sh and PELVCARD's window driven through one import, so that
// the script can measure the window's memory as it measures the command line's.
//   vcard_memory make one|params|lines|empty|real MIB OUT.vcf
//   vcard_memory window IN.vcf OUT.dat
#include "apps/pelvcard/VCardForm.h"
#include "bench/SampleNames.h"
#include "cards/Kana.h"
#include "cards/ReadingDictionary.h"
#include "cp932/Cp932.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace {

// Builds vCard files of a chosen shape and size, or runs PELVCARD's form offscreen through a
// single import. The first argument picks the mode, and the two share nothing in memory: the file
// that one run writes is what a later run is given to read. Generated cards depend only on their
// index, so the same kind and size give the same bytes. The exit code is 0 on success, 1 when the
// output cannot be opened or no message box came up, and 2 for wrong arguments.
QByteArray PhotoLines() {
    QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:";
    const QByteArray data = QByteArray(3000, '\x5A').toBase64();
    // 3000 bytes become 4000 base64 characters, so 55 lines, the last with 4 characters. The space
    // that starts each line after the first marks it as a continuation of the same property.
    for (qsizetype at = 0; at < data.size(); at += 74) {
        photo += (at > 0 ? " " : "") + data.mid(at, 74) + "\r\n";
    }
    return photo;
}

// Card i as a smartphone (3.0, UTF-8, now and then a photo) or a Japanese phone (2.1,
// Shift_JIS, quoted-printable address) writes it.
QByteArray RealCard(int i) {
    const int f = i % 16;
    // g moves on only once f has gone through its 16 values, so 128 different names come before
    // the first repeats: card 17 has f = 1 and g = 1.
    const int g = (i / 16) % 8;
    const QString family = QString::fromUtf16(sampleFamilies[f]);
    const QString given = QString::fromUtf16(sampleGivens[g]);
    const QString familyKana = Kana::HalfwidthKatakana(QString::fromUtf16(sampleFamilyReadings[f]));
    const QString givenKana = Kana::HalfwidthKatakana(QString::fromUtf16(sampleGivenReadings[g]));
    const QByteArray serial = QByteArray::number(i % 10000).rightJustified(4, '0');
    if (i % 3 == 2) {
        QByteArray address;
        for (const char b : Cp932::Encode(QStringLiteral("東京都千代田区千代田1-1-%1").arg(i % 100))) {
            // Every byte is escaped, ASCII too: '1' becomes =31. The cast keeps bytes from 0x80 up
            // from turning negative where char is signed, which would break the two-digit form.
            address += '=' + QByteArray::number(uint8_t(b), 16).rightJustified(2, '0').toUpper();
        }
        return "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS:" + Cp932::Encode(family + u';' + given) +
               ";;;\r\nSOUND;X-IRMC-N;CHARSET=SHIFT_JIS:" + Cp932::Encode(familyKana + u';' + givenKana) +
               ";;;\r\nTEL;CELL:090" + serial + "0000\r\nTEL;HOME:03" + serial +
               "1111\r\nADR;HOME;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:;;" + address +
               ";;;;\r\nEMAIL;INTERNET:user" + serial + "@example.jp\r\nEND:VCARD\r\n";
    }
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Example//Contacts 1.0//JA\r\nN:" +
                      (family + u';' + given).toUtf8() + ";;;\r\nFN:" + (family + u' ' + given).toUtf8() +
                      "\r\nX-PHONETIC-LAST-NAME:" + familyKana.toUtf8() +
                      "\r\nX-PHONETIC-FIRST-NAME:" + givenKana.toUtf8() + "\r\nTEL;TYPE=CELL:090-" + serial +
                      "-0000\r\nTEL;TYPE=WORK:03-" + serial + "-2222\r\nEMAIL;TYPE=INTERNET:taro" + serial +
                      "@example.jp\r\nORG:" + QStringLiteral("ペルノバ商事;営業部").toUtf8() +
                      "\r\nADR;TYPE=WORK:;;" +
                      QStringLiteral("丸の内1-%1;千代田区;東京都;100-0005;日本").arg(i % 100).toUtf8() +
                      "\r\nNOTE:" + QStringLiteral("毎週水曜日は不在").toUtf8() + "\r\n";
    // Cards with i % 3 == 2 have already returned, so 0, 40 and 60 carry a photo but 20 and 80 do
    // not.
    if (i % 20 == 0) {
        card += PhotoLines();
    }
    return card + "END:VCARD\r\n";
}

QByteArray Make(const QByteArray& kind, qsizetype size) {
    const QByteArray head = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const QByteArray tail = "FN:A\r\nSORT-STRING:a\r\nTEL:1\r\nEND:VCARD\r\n";
    if (kind == "one") {
        return RealCard(1);
    }
    // The 100 bytes held back cover head, tail and the rest of the N line, 72 in all, so the
    // result stays below size.
    if (kind == "params") {
        // N with ";X=1" repeated to fill the size.
        return head + "N" + QByteArray(";X=1").repeated((size - 100) / 4) + ":A;B\r\n" + tail;
    }
    if (kind == "lines") {
        return head + QByteArray("X:\n").repeated((size - 100) / 3) + tail;
    }
    if (kind == "empty") {
        // The pair of lines is exactly 24 bytes long; a changed text needs a changed divisor.
        return QByteArray("BEGIN:VCARD\r\nEND:VCARD\r\n").repeated(size / 24);
    }
    QByteArray cards;
    for (int i = 0;; ++i) {
        const QByteArray card = RealCard(i);
        // Only whole cards are added, so the result ends at a card's end and may fall short of
        // size. Any kind not matched above also arrives here.
        if (cards.size() + card.size() > size) {
            return cards;
        }
        cards += card;
    }
}

// One import in the window, as the user makes it; the report's length goes to standard output.
int Window(int argc, char* argv[]) {
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the form, which holds a bare pointer to it, and so destroyed after it.
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    VCardForm form(dictionary.get());
    form.show();
    FileDialog::Recorder files;
    MessageBox::Recorder boxes;
    form.findChild<QRadioButton*>("Option2")->click();
    // Each answer is given before the click that needs it, since click() runs the connected slots
    // before it returns.
    files.Answer(QString::fromLocal8Bit(argv[2]));
    form.findChild<QPushButton*>("Command1")->click();
    files.Answer(QString::fromLocal8Bit(argv[3]));
    form.findChild<QPushButton*>("Command2")->click();
    if (boxes.calls.empty()) {
        std::fputs("the import did not end in a message box\n", stderr);
        return 1;
    }
    std::printf("%s\n", boxes.calls.back().title.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const QByteArray command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 5) {
        QFile out(QString::fromLocal8Bit(argv[4]));
        if (!out.open(QIODevice::WriteOnly)) {
            return 1;
        }
        // Just below the size, as the largest file PELVCARD reads is exactly 64 MiB.
        out.write(Make(argv[2], qsizetype(std::atof(argv[3]) * 1024 * 1024) - 1024));
        return 0;
    }
    if (command == "window" && argc == 4) {
        return Window(argc, argv);
    }
    std::fputs("vcard_memory make one|params|lines|empty|real MIB OUT.vcf\n"
               "vcard_memory window IN.vcf OUT.dat\n",
               stderr);
    return 2;
}

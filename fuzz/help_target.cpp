// The help viewer's page guard on any help file: every section's page is judged in one pass, and
// a page it accepts is loaded by Qt's rich text, within the run's per-input time bound (-timeout).
#include "help/HelpViewer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>

namespace {

void Load(const QString& page) {
    QTextDocument text;
    text.setHtml(page);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    Load(QStringLiteral("<p>フォント</p>")); // Qt's fonts found once, outside any input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const HelpDocument doc =
        ParseHelpDocument(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (auto it = doc.sections.cbegin(); it != doc.sections.cend(); ++it) {
        const QString page = HelpPage(doc, it.key());
        if (HelpPageNestsShallowly(page)) {
            Load(page);
        }
    }
    return 0;
}

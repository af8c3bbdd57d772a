/*
 * Asks for the name of a file to open or save, through a QFileDialog or, while a Recorder exists,
 * from that recorder's script with no window shown. Either way, nullopt means that no file was
 * chosen.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>

namespace FileDialog {

namespace {
Recorder* recorder = nullptr;

// Needs a recorder to be set. The call is logged even when the script has run out, which counts as
// a cancel, as does an empty optional in the script.
std::optional<QString> answer(Call call) {
    recorder->calls.push_back(std::move(call));
    if (recorder->script.empty()) {
        return std::nullopt;
    }
    // Both values are read before pop_front destroys the entry.
    const bool cancelled = !recorder->script.front().has_value();
    const QString next = recorder->script.front().value_or(QString());
    recorder->script.pop_front();
    if (cancelled) {
        return std::nullopt;
    }
    return next;
}

std::optional<QString> run(QFileDialog& dialog) {
#if defined(Q_OS_WIN)
    // The native dialog shows each filter's description as written, without Qt's "(pattern)".
    dialog.setOption(QFileDialog::HideNameFilterDetails);
#endif
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}
} // namespace

// Recorders nest: each keeps the one before it and puts it back when destroyed, so they must go in
// reverse order of creation.
Recorder::Recorder() : previous_(recorder) {
    recorder = this;
}
Recorder::~Recorder() {
    recorder = previous_;
}

QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Takes description and pattern in pairs: "Text|*.txt|All|*.*" gives "Text (*.txt)" and "All
    // (*.*)". A last part without a partner is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
    }
    return filters;
}

std::optional<QString> Open(QWidget* parent, const QString& title, const QString& filter) {
    if (recorder) {
        return answer({Call::OpenFile, title, filter, {}});
    }
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist, so the returned path may have no file
    // behind it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtFilters(filter));
    return run(dialog);
}

std::optional<QString> Save(QWidget* parent, const QString& title, const QString& filter,
                            const QString& defaultName) {
    if (recorder) {
        return answer({Call::SaveFile, title, filter, defaultName});
    }
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An existing file's name is accepted without a question, so a caller that wants one must ask
    // it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(QtFilters(filter));
    dialog.selectFile(defaultName);
    return run(dialog);
}

} // namespace FileDialog

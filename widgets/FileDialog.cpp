/*
 * Asks for a file name through Qt's dialog, or answers from a script while a Recorder exists. Open
 * and Save first look at the shared recorder pointer: when it is set, AnswerFor notes the call and
 * takes the next answer; otherwise Run shows a QFileDialog and returns a path or nothing.
 */
#include "widgets/FileDialog.h"

#include <QFileDialog>

namespace FileDialog {

namespace {
Recorder* recorder = nullptr;

std::optional<QString> AnswerFor(Call call) {
    recorder->calls.push_back(std::move(call));
    if (recorder->script.empty()) {
        return std::nullopt;
    }
    // Both values are read before pop_front destroys the entry. An entry holding an empty string
    // counts as a chosen name, not as a cancel.
    const bool cancelled = !recorder->script.front().has_value();
    const QString next = recorder->script.front().value_or(QString());
    recorder->script.pop_front();
    if (cancelled) {
        return std::nullopt;
    }
    return next;
}

// A filter's description is shown as it is written; Qt would add the pattern in parentheses.
void ShowDescriptionsOnly(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::HideNameFilterDetails);
}

std::optional<QString> Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}
} // namespace

// Recorders nest as a stack through previous_, so they must be destroyed in the reverse order of
// their creation.
Recorder::Recorder() : previous_(recorder) {
    recorder = this;
}
Recorder::~Recorder() {
    recorder = previous_;
}

QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // The closing bar leaves an empty last part, which the bound skips: "a|*.dat|" splits into
    // three parts and gives one filter, "a (*.dat)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
    }
    return filters;
}

std::optional<QString> Open(QWidget* parent, const QString& title, const QString& filter) {
    if (recorder) {
        return AnswerFor({Call::OpenFile, title, filter, {}});
    }
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts the name of a file that does not exist, so callers must be ready for a
    // missing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    ShowDescriptionsOnly(dialog);
    dialog.setNameFilters(QtFilters(filter));
    return Run(dialog);
}

std::optional<QString> Save(QWidget* parent, const QString& title, const QString& filter,
                            const QString& defaultName) {
    if (recorder) {
        return AnswerFor({Call::SaveFile, title, filter, defaultName});
    }
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    ShowDescriptionsOnly(dialog);
    dialog.setNameFilters(QtFilters(filter));
    dialog.selectFile(defaultName);
    return Run(dialog);
}

} // namespace FileDialog

#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

class QWidget;

// The file-open and file-save dialogs, behind a seam like the message boxes. Filters are given
// in the "description|pattern|" form; the pattern is an exact file name. The dialogs show each
// description exactly as written.
namespace FileDialog {

// Nothing when the user cancels.
std::optional<QString> Open(QWidget* parent, const QString& title, const QString& filter);
// Does not ask before replacing an existing file.
std::optional<QString> Save(QWidget* parent, const QString& title, const QString& filter,
                            const QString& defaultName);

struct Call {
    enum Kind { OpenFile, SaveFile } kind;
    QString title;
    QString filter;
    QString defaultName;
};

// While one exists no dialog is shown: each call is noted and answered from the script, an
// empty answer (or an empty script) standing for a cancelled dialog.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Answer(std::optional<QString> next) { script.push_back(std::move(next)); }

    std::vector<Call> calls;
    std::deque<std::optional<QString>> script;

private:
    Recorder* previous_;
};

// "desc|pattern|desc2|pattern2|" as Qt name filters ("desc (pattern)").
QStringList QtFilters(const QString& filter);

} // namespace FileDialog

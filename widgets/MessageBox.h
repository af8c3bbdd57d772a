#pragma once

#include <QString>
#include <deque>
#include <vector>

class QWidget;

// Every message box of the programs goes through here, so that tests can read the exact texts
// and answer the questions.
namespace MessageBox {

enum class Icon { None, Information, Question, Critical };
enum class Buttons {
    Ok,
    YesNo,
    YesNoDefaultNo, // for a question where Yes takes a risk
};
enum class Answer { Ok, Yes, No };

// Modal to parent's window (or the whole program when parent is null). Yes is the default, but
// for YesNoDefaultNo.
Answer Show(QWidget* parent, const QString& title, const QString& text, Icon icon, Buttons buttons);

inline Answer Inform(QWidget* parent, const QString& title, const QString& text,
                     Icon icon = Icon::Information) {
    return Show(parent, title, text, icon, Buttons::Ok);
}
inline bool AskYes(QWidget* parent, const QString& title, const QString& text) {
    return Show(parent, title, text, Icon::Question, Buttons::YesNo) == Answer::Yes;
}

struct Call {
    QString title;
    QString text;
    Icon icon;
    Buttons buttons;
};

// While one exists, no box is shown: each call is noted and answered from the script (OK for
// an OK box; the next scripted answer, or the default when the script is empty, for a question).
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Answer(MessageBox::Answer next) { script.push_back(next); }

    std::vector<Call> calls;
    std::deque<MessageBox::Answer> script;

private:
    Recorder* previous_;
};

} // namespace MessageBox

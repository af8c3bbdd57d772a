#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The tel: URI for a number as typed: digits, letters, "*", "+", the visual separators "-", ".",
// "(", ")" and the other characters no URI parser reads as syntax ("_", "~") pass as they are;
// everything else is percent-encoded as UTF-8, "#" (else the start of a fragment) and "%" included.
QString TelUri(const QString& number);

// Stands in for the phone dialer accessory that this platform lacks. It answers to the same
// conversation: Alt+N focuses the number, Alt+D dials it, Alt+Shift+N focuses the name of the
// call just started. Dialling hands "tel:" + number to whatever softphone the desktop has.
//
// When reportPath is not empty, the field contents and the calls are written there after every
// change, so that other programs' tests can see what arrived.
class DialerWindow : public QWidget {
    Q_OBJECT
public:
    DialerWindow(const QString& reportPath, bool handOff, QWidget* parent = nullptr);
    ~DialerWindow() override;

    // The report's text: "pid=<process id>", "number=...", "name=..." and one
    // "call=<number>\t<name>" per call, in the order they were made.
    QString ReportText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeField(QLineEdit* field);
    void Dial_Click();
    void Name_Change();
    void WriteReport() const;

    QLineEdit* number_;
    QLineEdit* name_;
    QPushButton* dial_;
    QLabel* status_;
    QListWidget* calls_;
    std::vector<std::pair<QString, QString>> callLog_; // number, name
    QString reportPath_;
    bool handOff_;
};

#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAbstractButton;
class QLineEdit;

// The three entry fields of the register and change dialogs: name, reading and number.
// A field's validity is held as its text colour: black valid, red invalid. A field that has not
// been checked yet keeps the system colour (its palette's text colour never set), which counts
// as not valid, even where the system colour itself is black. The rules themselves are in
// book/EntryRules.h.

// Recompute one field's colour from its text; run from the field's change event.
void ValidateName(QLineEdit& field);
void ValidateReading(QLineEdit& field);
void ValidateNumber(QLineEdit& field);

// True only when the field's colour has been set to black.
bool IsBlack(const QLineEdit& field);
bool AllBlack(const QLineEdit& name, const QLineEdit& reading, const QLineEdit& number);

// Each change of a field's text recomputes its colour and then runs changed, where the dialog
// decides its commit button.
// Enter in a field never presses a button: it moves on from the name and the reading, and from
// the number it moves to the commit button when that is enabled, otherwise back to the name.
// Also keeps the input method on for the name and the reading and off for the number.
// What the user types, pastes or drops is tidied as it comes in: it keeps its first line only,
// and the JIS forms of a few characters become those of code page 932. A name that stays red
// because of a character the book file cannot hold names it in the field's tooltip. The fields'
// background is white whatever the desktop's colours, so that black and red stay readable.
class EntryFields : public QObject {
public:
    // The fields must be children of one dialog; the commit button follows the number field in
    // its tab order. Owned by the dialog.
    EntryFields(QLineEdit* name, QLineEdit* reading, QLineEdit* number, QAbstractButton* commit,
                std::function<void()> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowUnheldChar();

    QLineEdit* name_;
    QLineEdit* reading_;
    QLineEdit* number_;
    QAbstractButton* commit_;
    QString nameTip_;
};

#pragma once

#include "dialogs/DialogContext.h"
#include "storage/Settings.h"

#include <QDialog>
#include <QPushButton>

class QKeyEvent;

// What a dialog tells the base about itself.
struct DialogTraits {
    WindowSlot slot;
    // Whether closing lists the book's names in the main window again.
    bool refillsMainList;
    // The help topic of the dialog's help button; 0 when it has none.
    int helpTopic;
};

// What the editing dialogs share: a fixed single border without minimize or maximize, the saved
// place, the help button, one run of the closing steps however the dialog closes, and the Enter
// key. Enter presses the button that has the focus and nothing else: Qt's default button would
// otherwise be clicked by Enter in an entry field.
class DialogBase : public QDialog {
    Q_OBJECT
public:
    DialogBase(const DialogContext& ctx, const DialogTraits& traits, QWidget* parent);

protected:
    // Call once the form is set up: fixes the client size, takes over Enter on every button,
    // narrows the letters of captions that would not fit, and gives the controls their pointers:
    // buttons Click, list boxes Select, and labels that carry a tooltip Hint.
    void PrepareWindow(QSize clientSize);
    // Moves the dialog to its saved place, or centres it over the main window when its slot holds
    // no number (or a place off every screen).
    void PlaceAt();
    // The button opens the program's help file at the dialog's topic, and F1 presses it.
    void UseHelpButton(QPushButton* helpButton);
    // The last step of an editing dialog's constructor. Its buttons by their form names: Command1
    // runs commit, Command2 closes the dialog as its close box does, Command3 opens the help. Then
    // the dialog's load.
    template <class Dialog> void OpenForm(void (Dialog::*commit)()) {
        connect(Command(1), &QPushButton::clicked, static_cast<Dialog*>(this), commit);
        connect(Command(2), &QPushButton::clicked, this, &QDialog::reject);
        UseHelpButton(Command(3));
        Form_Load();
    }
    // Fills the dialog from the book and puts it in its place.
    virtual void Form_Load() = 0;
    // The closing steps of the dialog; runs once, while the dialog is still shown: the main list
    // is filled again where the dialog says so, its place is remembered and the number display
    // cleared. A dialog with steps of its own runs them first.
    virtual void Form_Unload();

    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    DialogContext ctx_;

private:
    QPushButton* Command(int n) const;
    void ShowHelp();

    DialogTraits traits_;
    bool unloaded_ = false;
};

// Enter or Return, with or without modifiers.
bool IsEnterKey(const QKeyEvent* event);

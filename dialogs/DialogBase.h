#pragma once

#include "dialogs/DialogContext.h"
#include "storage/Settings.h"

#include <QDialog>

class QKeyEvent;
class QPushButton;

// What the editing dialogs share: a fixed single border without minimize or maximize, the saved
// place, one run of the closing steps however the dialog closes, and the Enter key. Enter presses
// the button that has the focus and nothing else: Qt's default button would otherwise be clicked
// by Enter in an entry field.
class DialogBase : public QDialog {
    Q_OBJECT
public:
    DialogBase(const DialogContext& ctx, QWidget* parent);

protected:
    // Call once the form is set up: fixes the client size, takes over Enter on every button,
    // narrows the letters of captions that would not fit, and gives the controls their pointers:
    // buttons Click, list boxes Select, and labels that carry a tooltip Hint.
    void PrepareWindow(QSize clientSize);
    // Moves the dialog to its saved place, or centres it over the main window when the slot holds
    // no number (or a place off every screen).
    void PlaceAt(WindowSlot slot);
    // The program's help file, opened at the dialog's topic.
    void ShowHelp(int topic);
    // F1 presses the dialog's help button.
    void BindHelpKey(QPushButton* helpButton);
    // The closing steps of the dialog; runs once, while the dialog is still shown.
    virtual void Form_Unload() {}

    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    DialogContext ctx_;

private:
    bool unloaded_ = false;
};

// Enter or Return, with or without modifiers.
bool IsEnterKey(const QKeyEvent* event);

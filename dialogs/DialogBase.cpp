#include "dialogs/DialogBase.h"

#include "desktop/WindowPlacing.h"
#include "dialogs/MainOps.h"
#include "help/HelpViewer.h"
#include "storage/AppFolder.h"
#include "widgets/Pointers.h"
#include "widgets/TextFit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>

bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

DialogBase::DialogBase(const DialogContext& ctx, const DialogTraits& traits, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx), traits_(traits) {}

void DialogBase::PrepareWindow(QSize clientSize) {
    setFixedSize(clientSize);
    setSizeGripEnabled(false);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        NarrowToFit(button, button->text());
        // With no default button, Enter presses only the button that has the focus, through the
        // event filter installed here.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
        SetPointer(button, Pointer::Click);
    }
    for (QListWidget* list : findChildren<QListWidget*>()) {
        SetPointer(list, Pointer::Select);
    }
    // The form's tooltips mark the labels that explain something; a list is named by its caption.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (auto* list = qobject_cast<QListWidget*>(label->buddy())) {
            // The "(&X)" form is tried before a lone "&", so "Name(&N)" and "&Name" both become
            // "Name".
            list->setAccessibleName(label->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&"))));
        }
        NarrowToFit(label, label->text());
        if (!label->toolTip().isEmpty()) {
            SetPointer(label, Pointer::Hint);
        }
    }
}

void DialogBase::PlaceAt() {
    if (!PlaceWindow(*this, ctx_.places.Corner(traits_.slot))) {
        CentreOverParent(*this);
    }
}

void DialogBase::UseHelpButton(QPushButton* helpButton) {
    connect(helpButton, &QPushButton::clicked, this, &DialogBase::ShowHelp);
    // F1 goes through the button's click, so it does nothing while the button is disabled.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, helpButton,
            &QPushButton::click);
}

QPushButton* DialogBase::Command(int n) const {
    auto* button = findChild<QPushButton*>(QStringLiteral("Command%1").arg(n));
    Q_ASSERT(button);
    return button;
}

void DialogBase::ShowHelp() {
    ctx_.help.SetHelpFile(AppFolder() + helpFileName);
    ctx_.help.ShowHelpTopic(this, traits_.helpTopic);
}

void DialogBase::Form_Unload() {
    if (traits_.refillsMainList) {
        ctx_.main.RefillMainList();
    }
    ctx_.places.SetCorner(traits_.slot, TopLeftTwips(*this));
    ctx_.main.ClearNumberDisplay();
}

void DialogBase::done(int result) {
    if (!unloaded_) {
        // Set before the call, so that a done() arriving during Form_Unload does not run it again.
        // The unloading comes before QDialog::done, while the dialog is still shown and its
        // position can be read.
        unloaded_ = true;
        Form_Unload();
    }
    QDialog::done(result);
}

// Accepting Enter stops it here instead of passing it on to the parent. Other keys keep QDialog's
// handling, such as Escape to reject.
void DialogBase::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool DialogBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
        // Enter on a disabled button falls through to the base class.
        if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

#include "dialogs/DialogBase.h"

#include "platform/HelpViewer.h"
#include "platform/Pointers.h"
#include "platform/TextFit.h"
#include "storage/AppFolder.h"
#include "storage/WindowPlacing.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

DialogBase::DialogBase(const DialogContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx) {}

void DialogBase::PrepareWindow(QSize clientSize) {
    setFixedSize(clientSize);
    setSizeGripEnabled(false);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        NarrowToFit(button, button->text());
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
        SetPointer(button, Pointer::Click);
    }
    for (QListWidget* list : findChildren<QListWidget*>()) {
        SetPointer(list, Pointer::Select);
    }
    // The form's tooltips mark the labels that explain something.
    for (QLabel* label : findChildren<QLabel*>()) {
        NarrowToFit(label, label->text());
        if (!label->toolTip().isEmpty()) {
            SetPointer(label, Pointer::Hint);
        }
    }
}

void DialogBase::PlaceAt(WindowSlot slot) {
    if (!PlaceWindow(*this, ctx_.places, slot)) {
        CentreOverParent(*this);
    }
}

void DialogBase::ShowHelp(int topic) {
    ctx_.help.SetHelpFile(AppFolder() + QStringLiteral("PELNOVA210HELP.hlp"));
    ctx_.help.ShowHelpTopic(this, topic);
}

void DialogBase::BindHelpKey(QPushButton* helpButton) {
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, helpButton,
            &QPushButton::click);
}

void DialogBase::done(int result) {
    if (!unloaded_) {
        unloaded_ = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void DialogBase::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool DialogBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
        if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

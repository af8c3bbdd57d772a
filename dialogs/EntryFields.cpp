#include "dialogs/EntryFields.h"

#include "dialogs/DialogBase.h"
#include "dialogs/InputMode.h"
#include "storage/Cp932.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>

namespace {

const QColor black(0, 0, 0);
const QColor red(255, 0, 0);

void setValid(QLineEdit& field, bool valid) {
    const QColor& colour = valid ? black : red;
    QPalette palette = field.palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::Text) &&
        palette.color(QPalette::Active, QPalette::Text) == colour) {
        return;
    }
    palette.setColor(QPalette::Active, QPalette::Text, colour);
    palette.setColor(QPalette::Inactive, QPalette::Text, colour);
    field.setPalette(palette);
}

template <typename Allowed> bool everyChar(QStringView text, Allowed allowed) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), allowed);
}

} // namespace

bool IsReadingChar(QChar c) {
    return (c >= QChar(0x3041) && c <= QChar(0x3093)) || c == QChar(0x30FC);
}

bool IsNumberChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'-';
}

// A character that code page 932 cannot hold would be saved as another one.
bool NameIsValid(QStringView text) {
    return !text.isEmpty() && Cp932::CanEncode(text);
}

bool ReadingIsValid(QStringView text) {
    return everyChar(text, IsReadingChar);
}

bool NumberIsValid(QStringView text) {
    return everyChar(text, IsNumberChar);
}

void ValidateName(QLineEdit& field) {
    setValid(field, NameIsValid(field.text()));
}

void ValidateReading(QLineEdit& field) {
    setValid(field, ReadingIsValid(field.text()));
}

void ValidateNumber(QLineEdit& field) {
    setValid(field, NumberIsValid(field.text()));
}

bool IsBlack(const QLineEdit& field) {
    const QPalette& palette = field.palette();
    return palette.isBrushSet(QPalette::Active, QPalette::Text) &&
           palette.color(QPalette::Active, QPalette::Text) == black;
}

bool AllBlack(const QLineEdit& name, const QLineEdit& reading, const QLineEdit& number) {
    return IsBlack(name) && IsBlack(reading) && IsBlack(number);
}

EntryFields::EntryFields(QLineEdit* name, QLineEdit* reading, QLineEdit* number, QAbstractButton* commit,
                         std::function<void()> changed)
    : QObject(name->window()), name_(name), reading_(reading), number_(number), commit_(commit) {
    KeepInputMode(name, InputMode::Japanese);
    KeepInputMode(reading, InputMode::Japanese);
    KeepInputMode(number, InputMode::Off);
    for (QLineEdit* field : {name, reading, number}) {
        field->installEventFilter(this);
    }
    const std::pair<QLineEdit*, void (*)(QLineEdit&)> rules[] = {
        {name, ValidateName}, {reading, ValidateReading}, {number, ValidateNumber}};
    for (const auto& [field, validate] : rules) {
        connect(field, &QLineEdit::textChanged, this, [field = field, validate = validate, changed] {
            validate(*field);
            changed();
        });
    }
}

bool EntryFields::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !IsEnterKey(static_cast<QKeyEvent*>(event))) {
        return QObject::eventFilter(watched, event);
    }
    if (watched == number_ && !commit_->isEnabled()) {
        // As the name label's access key does.
        name_->setFocus(Qt::ShortcutFocusReason);
    } else {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(watched, &tab);
    }
    return true;
}

/*
 * Keeps a dialog's three entry fields tidied, checked and easy to walk through with Enter. What
 * the user types is first tidied against the text before the edit; the text change then recolours
 * the field, and the dialog's callback runs last, so it can decide its button from fresh colours.
 * Validity is stored nowhere but in the palette: the validators write it there and IsBlack reads
 * it back.
 */
#include "dialogs/EntryFields.h"

#include "book/EntryRules.h"
#include "cp932/Repertoire.h"
#include "dialogs/DialogBase.h"
#include "dialogs/InputMode.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <memory>

namespace {

const QColor black(0, 0, 0);
const QColor red(255, 0, 0);

// Returning early needs a colour that was set explicitly. A field still wearing a black system
// colour goes on to setColor; otherwise IsBlack would go on treating it as unchecked. Both colour
// groups are written so that a red field stays red while its window is inactive.
void SetValid(QLineEdit& field, bool valid) {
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

} // namespace

void ValidateName(QLineEdit& field) {
    SetValid(field, NameIsValid(field.text()));
}

void ValidateReading(QLineEdit& field) {
    SetValid(field, ReadingIsValid(field.text()));
}

void ValidateNumber(QLineEdit& field) {
    SetValid(field, NumberIsValid(field.text()));
}

bool IsBlack(const QLineEdit& field) {
    const QPalette& palette = field.palette();
    return palette.isBrushSet(QPalette::Active, QPalette::Text) &&
           palette.color(QPalette::Active, QPalette::Text) == black;
}

bool AllBlack(const QLineEdit& name, const QLineEdit& reading, const QLineEdit& number) {
    return IsBlack(name) && IsBlack(reading) && IsBlack(number);
}

// Names the first character that keeps the name red, as the tooltip of its field.
void EntryFields::ShowUnheldChar() {
    const QString text = name_->text();
    const qsizetype at = FirstCharOutsideCp932(text);
    if (at < 0) {
        name_->setToolTip(nameTip_);
        return;
    }
    // Converting from the found position onwards joins a surrogate pair into one code point, so
    // the tooltip shows a whole character. The code is padded to four digits: 0xE9 becomes 00E9,
    // while 0x1F600 keeps its five.
    const char32_t code = QStringView(text).sliced(at).toUcs4().value(0);
    const QString shown = QString::fromUcs4(&code, 1);
    name_->setToolTip(
        QStringLiteral("「%1」(U+%2) はファイルに保存できない文字です")
            .arg(shown, QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper()));
}

EntryFields::EntryFields(QLineEdit* name, QLineEdit* reading, QLineEdit* number, QAbstractButton* commit,
                         std::function<void()> changed)
    : QObject(name->window()), name_(name), reading_(reading), number_(number), commit_(commit),
      nameTip_(name->toolTip()) {
    KeepInputMode(name, InputMode::Japanese);
    KeepInputMode(reading, InputMode::Japanese);
    KeepInputMode(number, InputMode::Off);
    for (QLineEdit* field : {name, reading, number}) {
        field->installEventFilter(this);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::white);
        field->setPalette(palette);
        // Only the user's own edits are tidied; texts the dialogs set are taken as they are.
        auto before = std::make_shared<QString>(field->text());
        // QLineEdit emits textEdited ahead of textChanged, so during an edit before still holds
        // the previous text.
        connect(field, &QLineEdit::textChanged, this, [field, before] { *before = field->text(); });
        connect(field, &QLineEdit::textEdited, this, [field, before] {
            const TidiedEdit tidied = TidyEdit(*before, field->text(), field->cursorPosition());
            if (tidied.text != field->text()) {
                // setText emits textChanged but not textEdited, so tidying does not run itself
                // again. It also sends the cursor to the end, hence the next line.
                field->setText(tidied.text);
                field->setCursorPosition(int(tidied.cursor));
            }
        });
    }
    const std::pair<QLineEdit*, void (*)(QLineEdit&)> rules[] = {
        {name, ValidateName}, {reading, ValidateReading}, {number, ValidateNumber}};
    for (const auto& [field, validate] : rules) {
        // The colour has to be settled before changed runs, because the dialogs read it through
        // AllBlack.
        connect(field, &QLineEdit::textChanged, this, [this, field = field, validate = validate, changed] {
            validate(*field);
            if (field == name_) {
                ShowUnheldChar();
            }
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
        // The Tab passes through this same filter, is not Enter, and so reaches the field's normal
        // focus handling. From the number it lands on the commit button, which can take the focus
        // only while enabled.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(watched, &tab);
    }
    return true;
}

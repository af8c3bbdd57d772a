#include "dialogs/EntryFields.h"

#include "book/EntryRules.h"
#include "cp932/Repertoire.h"
#include "dialogs/DialogBase.h"
#include "dialogs/InputMode.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <memory>

namespace {

const QColor black(0, 0, 0);
const QColor red(255, 0, 0);
constexpr char entryFieldProperty[] = "pelnovaEntryField";
// The rule of a field, as its caption's tooltip states it.
constexpr char ruleProperty[] = "pelnovaRule";

bool IsRed(const QLineEdit& field) {
    const QPalette& palette = field.palette();
    return palette.isBrushSet(QPalette::Active, QPalette::Text) &&
           palette.color(QPalette::Active, QPalette::Text) == red;
}

// Qt's interface of a line edit, with the field's red told as an invalid state and, as its
// description, the rule it breaks: the field's own tooltip where it has one (naming the character a
// name cannot keep), else its caption's.
class EntryFieldAccessible final : public QAccessibleInterface {
public:
    explicit EntryFieldAccessible(QAccessibleInterface* qt) : qt_(qt) {}

    bool isValid() const override { return qt_->isValid(); }
    QObject* object() const override { return qt_->object(); }
    QWindow* window() const override { return qt_->window(); }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return qt_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return qt_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return qt_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return qt_->parent(); }
    QAccessibleInterface* child(int index) const override { return qt_->child(index); }
    int childCount() const override { return qt_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return qt_->indexOfChild(child); }
    QString text(QAccessible::Text t) const override {
        const auto* field = qobject_cast<const QLineEdit*>(object());
        if (t == QAccessible::Description && field && IsRed(*field)) {
            return field->toolTip().isEmpty() ? field->property(ruleProperty).toString() : field->toolTip();
        }
        return qt_->text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override { qt_->setText(t, text); }
    QRect rect() const override { return qt_->rect(); }
    QAccessible::Role role() const override { return qt_->role(); }
    QAccessible::State state() const override {
        QAccessible::State state = qt_->state();
        const auto* field = qobject_cast<const QLineEdit*>(object());
        state.invalid = field && IsRed(*field);
        return state;
    }
    QColor foregroundColor() const override { return qt_->foregroundColor(); }
    QColor backgroundColor() const override { return qt_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override { return qt_->interface_cast(type); }

private:
    QAccessibleInterface* qt_;
};

QAccessibleInterface* EntryFieldInterface(const QString& className, QObject* object) {
    static bool asking = false;
    if (asking || className != QLatin1String("QLineEdit") || !object->property(entryFieldProperty).toBool()) {
        return nullptr;
    }
    // Qt's own interface is made by asking again, past this factory. It stays in Qt's cache beside
    // the one returned here until the field goes.
    asking = true;
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(object);
    asking = false;
    if (!qt) {
        return nullptr;
    }
    const QAccessible::Id qtId = QAccessible::uniqueId(qt);
    QObject::connect(object, &QObject::destroyed, [qtId] { QAccessible::deleteAccessibleInterface(qtId); });
    return new EntryFieldAccessible(qt);
}

void SetValid(QLineEdit& field, bool valid) {
    const QColor& colour = valid ? black : red;
    QPalette palette = field.palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::Text) &&
        palette.color(QPalette::Active, QPalette::Text) == colour) {
        return;
    }
    const bool wasRed = IsRed(field);
    palette.setColor(QPalette::Active, QPalette::Text, colour);
    palette.setColor(QPalette::Inactive, QPalette::Text, colour);
    field.setPalette(palette);
    if (wasRed != !valid) {
        QAccessible::State changed;
        changed.invalid = true;
        QAccessibleStateChangeEvent event(&field, changed);
        QAccessible::updateAccessibility(&event);
    }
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
    static const bool told = (QAccessible::installFactory(EntryFieldInterface), true);
    Q_UNUSED(told);
    KeepInputMode(name, InputMode::Japanese);
    KeepInputMode(reading, InputMode::Japanese);
    KeepInputMode(number, InputMode::Off);
    for (QLineEdit* field : {name, reading, number}) {
        field->setProperty(entryFieldProperty, true);
        for (const QLabel* caption : field->window()->findChildren<QLabel*>()) {
            if (caption->buddy() == field) {
                field->setProperty(ruleProperty, caption->toolTip());
            }
        }
        // One made before (by an event of the form's set-up while a screen reader listens) is
        // Qt's alone: it is made again.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(field);
        if (made && !dynamic_cast<EntryFieldAccessible*>(made)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        field->installEventFilter(this);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::white);
        field->setPalette(palette);
        // Only the user's own edits are tidied; texts the dialogs set are taken as they are.
        auto before = std::make_shared<QString>(field->text());
        connect(field, &QLineEdit::textChanged, this, [field, before] { *before = field->text(); });
        connect(field, &QLineEdit::textEdited, this, [field, before] {
            const TidiedEdit tidied = TidyEdit(*before, field->text(), field->cursorPosition());
            if (tidied.text != field->text()) {
                field->setText(tidied.text);
                field->setCursorPosition(int(tidied.cursor));
            }
        });
    }
    const std::pair<QLineEdit*, void (*)(QLineEdit&)> rules[] = {
        {name, ValidateName}, {reading, ValidateReading}, {number, ValidateNumber}};
    for (const auto& [field, validate] : rules) {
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

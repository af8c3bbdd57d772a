#include "dialogs/InputMode.h"

#include "desktop/InputMethod.h"

#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QObject>
#include <QWidget>

namespace {

class ModeKeeper : public QObject {
public:
    ModeKeeper(QWidget* field, InputMode mode) : QObject(field), mode_(mode) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            ApplyInputMode(static_cast<QWidget*>(watched), mode_);
        }
        if (event->type() == QEvent::InputMethodQuery && mode_ == InputMode::Off) {
            // Qt and the input methods ask this whether a field takes an input method; Qt 6.4's
            // line edit answers ImEnabled true whatever its attribute and hints say.
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            watched->event(query);
            if (query->queries() & Qt::ImEnabled) {
                query->setValue(Qt::ImEnabled, false);
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    InputMode mode_;
};

} // namespace

void ApplyInputMode(QWidget* field, InputMode mode) {
    const bool japanese = mode == InputMode::Japanese;
    field->setInputMethodHints(japanese ? Qt::ImhNone
                                        : Qt::ImhDigitsOnly | Qt::ImhLatinOnly | Qt::ImhPreferLatin);
    field->setAttribute(Qt::WA_InputMethodEnabled, japanese);
    // Qt re-associates the window's input context after the focus has moved; open or close it
    // once that has happened, and only for the field that still has the focus.
    QMetaObject::invokeMethod(
        field,
        [field, japanese] {
            if (field->hasFocus()) {
                SetInputMethodOpen(field, japanese);
            }
        },
        Qt::QueuedConnection);
}

void KeepInputMode(QWidget* field, InputMode mode) {
    ApplyInputMode(field, mode);
    field->installEventFilter(new ModeKeeper(field, mode));
}

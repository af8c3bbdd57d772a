#include "widgets/PlainToolTip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace {

// The markup that shows text as it is, spaces and line breaks included.
QString PlainTextAsHtml(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

class PlainToolTipFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        const QString text = widget->toolTip();
        // Text Qt would show as it is anyway goes Qt's own way, as does an empty tooltip (the
        // parent's then shows).
        if (!Qt::mightBeRichText(text)) {
            return false;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), PlainTextAsHtml(text), widget, QRect(),
                           widget->toolTipDuration());
        return true;
    }
};

} // namespace

void KeepToolTipPlain(QWidget* widget) {
    widget->installEventFilter(new PlainToolTipFilter(widget));
}

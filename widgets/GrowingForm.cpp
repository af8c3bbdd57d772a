/*
 * Takes the geometry of a form's direct children once, when LetFormGrow is called, and turns each
 * into a rule. Every resize of the form then reaches the event filter, which lays the children out
 * again from those rules. Positions are computed from the drawn rectangles, not the current ones,
 * so repeated resizing adds up no drift. The children must therefore stand at their drawn places
 * before the call; one added later gets no rule.
 */
#include "widgets/GrowingForm.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

class Growth : public QObject {
public:
    explicit Growth(QWidget* form) : QObject(form), form_(form), drawn_(form->size()) {
        const QRect whole(QPoint(0, 0), drawn_);
        const int middle = drawn_.width() / 2;
        int reportBottom = drawn_.height();
        // The report: the largest scroll area, where a form also has a small list.
        const auto area = [](const QWidget* w) { return qint64(w->width()) * w->height(); };
        for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && qobject_cast<QAbstractScrollArea*>(child) &&
                (!report_ || area(child) > area(report_))) {
                report_ = child;
                reportBottom = child->geometry().bottom();
            }
        }
        // A second pass, because whether a child lies below the report is known only once all the
        // scroll areas have been compared.
        for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow()) {
                continue;
            }
            const QRect drawn = child->geometry();
            Rule rule{child, drawn};
            // In a form 400 wide the middle is 200: a button spanning 150 to 229 moves, as its
            // right edge decides, while a field with the same span starts left of the middle and
            // widens.
            if (drawn == whole) {
                rule.fill = true;
            } else if (qobject_cast<QPushButton*>(child) ? drawn.right() >= middle : drawn.left() >= middle) {
                rule.move = true;
            } else {
                rule.widen = drawn.right() >= middle;
            }
            rule.lengthen = child == report_;
            rule.lower = report_ && child != report_ && drawn.top() > reportBottom;
            rules_.push_back(rule);
        }
        form->setMinimumSize(drawn_);
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_ && event->type() == QEvent::Resize) {
            Place();
        }
        // The event is only observed, so the form still handles its own resize.
        return false;
    }

private:
    struct Rule {
        // Turns null when the child is deleted before the form, and Place then skips the rule.
        QPointer<QWidget> child;
        QRect drawn;
        bool fill = false;
        bool move = false;
        bool widen = false;
        bool lengthen = false;
        bool lower = false;
    };

    void Place() {
        const int dx = std::max(0, form_->width() - drawn_.width());
        const int dy = std::max(0, form_->height() - drawn_.height());
        for (const Rule& rule : rules_) {
            if (rule.child.isNull()) {
                continue;
            }
            QRect r = rule.drawn;
            if (rule.fill) {
                r.setSize(form_->size());
            }
            if (rule.move) {
                r.translate(dx, 0);
            }
            if (rule.widen) {
                r.setWidth(r.width() + dx);
            }
            if (rule.lengthen) {
                r.setHeight(r.height() + dy);
            }
            if (rule.lower) {
                r.translate(0, dy);
            }
            rule.child->setGeometry(r);
        }
    }

    QWidget* form_;
    QSize drawn_;
    QWidget* report_ = nullptr;
    std::vector<Rule> rules_;
};

} // namespace

void LetFormGrow(QWidget* form) {
    // The form is the QObject parent and deletes this with itself.
    new Growth(form);
}

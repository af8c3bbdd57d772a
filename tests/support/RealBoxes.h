#pragma once

// Answers the program's real message boxes (no recorder) as they appear, one answer each in
// order. Before answering a question it tries Esc and the window's close, and notes whether the
// box stayed open through both.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <vector>

class RealBoxes {
public:
    struct Seen {
        QString title;
        QString text;
        bool question = false;
        bool closeButton = false;   // the title bar offers a close box
        bool survivedEsc = false;   // still open after Esc
        bool survivedClose = false; // still open after the window was asked to close
    };

    explicit RealBoxes(std::initializer_list<QMessageBox::StandardButton> answers) : answers_(answers) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    std::vector<Seen> seen;

private:
    void Poll() {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b != answered_) {
                box = b;
            }
        }
        if (!box || answers_.empty()) {
            return;
        }
        answered_ = box;
        Seen s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.question = box->button(QMessageBox::Yes) != nullptr;
        s.closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        const QMessageBox::StandardButton answer = answers_.front();
        answers_.pop_front();
        if (s.question) {
            QTest::keyClick(box, Qt::Key_Escape);
            s.survivedEsc = !answered_.isNull() && box->isVisible();
            if (s.survivedEsc) {
                box->close();
                s.survivedClose = !answered_.isNull() && box->isVisible();
            }
        }
        seen.push_back(s);
        if (!answered_.isNull() && box->isVisible()) {
            box->button(answer)->click();
        }
    }

    std::deque<QMessageBox::StandardButton> answers_;
    QPointer<QMessageBox> answered_;
    QTimer timer_;
};

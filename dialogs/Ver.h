#pragma once

#include "dialogs/DialogBase.h"

#include <memory>

class QKeyEvent;
class QTimer;

namespace Ui {
class Ver;
}

// The about box: the version counts up from 0.00 to 2.10, then the little picture starts to blink.
class Ver : public DialogBase {
    Q_OBJECT
public:
    Ver(const DialogContext& ctx, QWidget* parent);
    ~Ver() override;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void WidenForTitle();
    void Timer1_Timer();
    void Timer2_Timer();
    void Command1_Click();

    std::unique_ptr<Ui::Ver> ui;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
};

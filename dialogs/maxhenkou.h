#pragma once

#include "dialogs/DialogBase.h"

#include <memory>

namespace Ui {
class maxhenkou;
}

// Changes the book's capacity with a scroll bar that runs from the number of entries (at least
// 1) to 1000. A change resizes the book at once and closes the dialog.
class maxhenkou : public DialogBase {
    Q_OBJECT
public:
    maxhenkou(const DialogContext& ctx, QWidget* parent);
    ~maxhenkou() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load() override;
    void HScroll1_Scroll(int position);
    void HScroll1_Change();
    void Command1_Click();

    std::unique_ptr<Ui::maxhenkou> ui;
};

#pragma once

#include "dialogs/DialogBase.h"

#include <memory>

class QListWidgetItem;

namespace Ui {
class Del;
}

// Removes entries: the user ticks names in a check-box list and deletes them all at once after
// a confirmation. A list position q stands for slot q + 1.
class Del : public DialogBase {
    Q_OBJECT
public:
    Del(const DialogContext& ctx, QWidget* parent);
    ~Del() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load() override;
    void List1_Click();
    void List1_ItemCheck(QListWidgetItem* item);
    void List1_KeyPress();
    void Command1_Click();

    std::unique_ptr<Ui::Del> ui;
    int ticks_ = 0;
};

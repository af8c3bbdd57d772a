#pragma once

#include "dialogs/DialogBase.h"

#include <memory>

namespace Ui {
class touroku;
}

// Adds entries to the book. Stays open after each registration so that several entries can be
// typed in a row.
class touroku : public DialogBase {
    Q_OBJECT
public:
    touroku(const DialogContext& ctx, QWidget* parent);
    ~touroku() override;

private:
    void Form_Load() override;
    void Command1_Click();
    void UpdateCommitButton();
    void ShowRoom();

    std::unique_ptr<Ui::touroku> ui;
    QString commitTip_;
};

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

protected:
private Q_SLOTS:
    // A slot so that the refusal of a full book can be reached although the button is disabled.
    void Command1_Click();

private:
    void Form_Load();
    void UpdateCommitButton();
    bool BookIsFull() const;
    void ShowRoom();

    std::unique_ptr<Ui::touroku> ui;
    QString commitTip_;
};

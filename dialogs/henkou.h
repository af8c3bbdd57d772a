#pragma once

#include "dialogs/DialogBase.h"

#include <memory>

namespace Ui {
class henkou;
}

// Edits existing entries: pick one from the list, edit its fields and commit; the entry moves to
// its place in reading order and stays selected. Stays open for further changes.
class henkou : public DialogBase {
    Q_OBJECT
public:
    henkou(const DialogContext& ctx, QWidget* parent);
    ~henkou() override;

private:
    void Form_Load() override;
    void List1_Click();
    void Command1_Click();
    void UpdateCommitButton();
    // The selected list position, or -1.
    int Selected() const;

    std::unique_ptr<Ui::henkou> ui;
};

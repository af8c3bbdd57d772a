#pragma once

#include "cards/BookCards.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class ReadingsForm;
}

// Before an import writes anything: the cards whose reading neither the card nor the dictionary
// gives, and those whose reading was guessed from Latin letters, one row each, where the user
// types or checks the reading (the guess, if any, filled in) or leaves the card out by clearing
// its tick.
class ReadingsForm : public QDialog {
    Q_OBJECT
public:
    ReadingsForm(std::vector<UnreadCard>& unread, QWidget* parent);
    ~ReadingsForm() override;

    // Shows the form; false when the user cancels, and unread is then as it was.
    static bool Ask(QWidget* parent, std::vector<UnreadCard>& unread);

private:
    void Table1_ItemChanged();
    void Command1_Click();

    std::unique_ptr<Ui::ReadingsForm> ui;
    std::vector<UnreadCard>& unread_;
};

/*
 * Lets the user complete the readings of cards before an import. The constructor makes one table
 * row for each card, in the vector's order, and each edit runs a check of the whole table that
 * enables or disables the accept button. Only accepting writes back to the caller's vector, so
 * cancelling leaves it as it was.
 */
#include "apps/pelvcard/ReadingsForm.h"

#include "ui_ReadingsForm.h"

#include "book/EntryRules.h"
#include "cards/Kana.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The table's columns from left to right, used as indexes; the order must match the form's layout.
enum Column { Take, Name, Number, Reading };

bool Usable(const QString& reading) {
    return ReadingIsValid(reading) && reading.size() <= longestReading;
}

} // namespace

// Holds the caller's vector by reference: it must outlive the form and keep its size and order,
// because a row number is also the card's index.
ReadingsForm::ReadingsForm(std::vector<UnreadCard>& unread, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReadingsForm>()), unread_(unread) {
    ui->setupUi(this);
    ui->Table1->setRowCount(int(unread.size()));
    const QSignalBlocker quiet(ui->Table1);
    for (int row = 0; row < int(unread.size()); ++row) {
        const UnreadCard& card = unread[size_t(row)];
        auto* take = new QTableWidgetItem(card.latin ? QStringLiteral("%1枚目（推測）").arg(card.card)
                                                     : QStringLiteral("%1枚目").arg(card.card));
        // Can be ticked but not edited. Only the Reading items keep the default flags, which allow
        // typing.
        take->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        take->setCheckState(Qt::Checked);
        ui->Table1->setItem(row, Take, take);
        auto* name = new QTableWidgetItem(card.name);
        name->setFlags(Qt::ItemIsEnabled);
        ui->Table1->setItem(row, Name, name);
        QStringList numbers;
        for (const CardEntry& e : card.entries) {
            numbers << e.number;
        }
        auto* number = new QTableWidgetItem(numbers.join(u"、"));
        number->setFlags(Qt::ItemIsEnabled);
        ui->Table1->setItem(row, Number, number);
        ui->Table1->setItem(row, Reading, new QTableWidgetItem(card.latin ? card.reading : card.guess));
    }
    ui->Table1->resizeColumnsToContents();
    ui->Table1->horizontalHeader()->setStretchLastSection(true);
    // Called by hand, as the signal is not connected yet: guesses are normalised and the button
    // gets its first state.
    Table1_ItemChanged();

    connect(ui->Table1, &QTableWidget::itemChanged, this, &ReadingsForm::Table1_ItemChanged);
    connect(ui->Command1, &QPushButton::clicked, this, &ReadingsForm::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
}

ReadingsForm::~ReadingsForm() = default;

bool ReadingsForm::Ask(QWidget* parent, std::vector<UnreadCard>& unread) {
    ReadingsForm form(unread, parent);
    return form.exec() == QDialog::Accepted;
}

// Katakana and spaces become the book's form as a card's reading does; a reading the book cannot
// take shows red, and the import waits until every ticked row has one.
void ReadingsForm::Table1_ItemChanged() {
    // Setting the text or the colour below would emit itemChanged and enter this method again.
    const QSignalBlocker quiet(ui->Table1);
    bool ready = true;
    for (int row = 0; row < ui->Table1->rowCount(); ++row) {
        QTableWidgetItem* reading = ui->Table1->item(row, Reading);
        const QString kana = Kana::BookReading(reading->text());
        if (kana != reading->text()) {
            reading->setText(kana);
        }
        const bool usable = Usable(kana);
        reading->setForeground(usable ? QColor(Qt::black) : QColor(Qt::red));
        // An unticked row never holds up the import: with one red row among three, clearing its
        // tick enables the button.
        ready = ready && (usable || ui->Table1->item(row, Take)->checkState() != Qt::Checked);
    }
    ui->Command1->setEnabled(ready);
}

void ReadingsForm::Command1_Click() {
    for (int row = 0; row < ui->Table1->rowCount(); ++row) {
        const bool take = ui->Table1->item(row, Take)->checkState() == Qt::Checked;
        // An empty reading marks a card that is left out.
        unread_[size_t(row)].reading = take ? ui->Table1->item(row, Reading)->text() : QString();
    }
    accept();
}

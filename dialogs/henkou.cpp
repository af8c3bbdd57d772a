#include "dialogs/henkou.h"

#include "ui_henkou.h"

#include "book/EntryRules.h"
#include "book/PhoneBook.h"
#include "dialogs/EntryFields.h"
#include "dialogs/MainOps.h"
#include "dialogs/NameList.h"
#include "widgets/MessageBox.h"
#include "widgets/ShownText.h"

#include <QApplication>
#include <QMenu>

namespace {
constexpr DialogTraits traits{.slot = WindowSlot::Henkou, .refillsMainList = true, .helpTopic = 13};

void SetBackground(QLineEdit* field, const QColor& colour) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

} // namespace

henkou::henkou(const DialogContext& ctx, QWidget* parent)
    : DialogBase(ctx, traits, parent), ui(std::make_unique<Ui::henkou>()) {
    ui->setupUi(this);
    PrepareWindow(QSize(392, 147));
    new EntryFields(ui->Text1, ui->Text2, ui->Text3, ui->Command1, [this] { UpdateCommitButton(); });
    // Until an entry is picked the fields wear the menu colour of the desktop.
    const QColor menu = QApplication::palette("QMenu").color(QPalette::Active, QPalette::Window);
    for (QLineEdit* field : {ui->Text1, ui->Text2, ui->Text3}) {
        SetBackground(field, menu);
    }

    // Keys and the mouse move the current row; the mouse selects only after that, and the list
    // can be given a current row without a selection, so a selection of it arrives alone.
    connect(ui->List1, &QListWidget::currentRowChanged, this, &henkou::List1_Click);
    connect(ui->List1, &QListWidget::itemSelectionChanged, this, &henkou::List1_Click);
    OpenForm(&henkou::Command1_Click);
}

henkou::~henkou() = default;

void henkou::Form_Load() {
    ListNames(*ui->List1, ctx_.book);
    PlaceAt();
}

int henkou::Selected() const {
    const int row = ui->List1->currentRow();
    return row >= 0 && ui->List1->item(row)->isSelected() ? row : -1;
}

void henkou::List1_Click() {
    const int p = Selected();
    if (p < 0) {
        return;
    }
    for (QWidget* control : std::initializer_list<QWidget*>{ui->Text1, ui->Text2, ui->Text3, ui->Label1,
                                                            ui->Label2, ui->Label3}) {
        control->setEnabled(true);
    }
    for (QLineEdit* field : {ui->Text1, ui->Text2, ui->Text3}) {
        SetBackground(field, Qt::white);
    }
    const PhoneBook& book = ctx_.book;
    ui->Text1->setText(book.Names(SlotOfRow(p)));
    ui->Text2->setText(book.Readings(SlotOfRow(p)));
    ui->Text3->setText(book.Numbers(SlotOfRow(p)));
    // A text longer than its field shows its beginning, where the user starts reading.
    for (QLineEdit* field : {ui->Text1, ui->Text2, ui->Text3}) {
        field->home(false);
    }
    // Texts that did not change ran no validation, but the entry they are compared with did.
    UpdateCommitButton();
}

void henkou::Command1_Click() {
    const int p = Selected();
    if (p < 0) {
        return;
    }
    const int k = SlotOfRow(p);
    const PhoneBook& book = ctx_.book;
    const QString name = ui->Text1->text();
    const QString reading = ui->Text2->text();
    const QString number = ui->Text3->text();
    const QString arrow = QStringLiteral(" >> ");
    const QString question = QStringLiteral("名前： ") + Shown(book.Names(k)) + arrow + name +
                             QStringLiteral("\r\n") + QStringLiteral("ふりがな： ") +
                             Shown(book.Readings(k)) + arrow + reading + QStringLiteral("\r\n") +
                             QStringLiteral("電話番号： ") + Shown(book.Numbers(k)) + arrow + number +
                             QStringLiteral("\r\n") + QStringLiteral("に変更してよろしいですか");
    if (!MessageBox::AskYes(this, QStringLiteral("変更の確認"), question)) {
        return;
    }
    const int s = ctx_.book.ChangeEntry(k, name, reading, number);
    ctx_.main.MarkDirty();
    ListNames(*ui->List1, ctx_.book);
    ui->List1->setCurrentRow(RowOfSlot(s));
}

// Only a valid entry that differs from the stored one can be committed.
void henkou::UpdateCommitButton() {
    const int p = Selected();
    bool enable = p >= 0 && AllBlack(*ui->Text1, *ui->Text2, *ui->Text3);
    if (enable) {
        enable = DiffersFromEntry(ctx_.book, SlotOfRow(p), ui->Text1->text(), ui->Text2->text(),
                                  ui->Text3->text());
    }
    ui->Command1->setEnabled(enable);
}

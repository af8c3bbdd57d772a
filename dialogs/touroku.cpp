/*
 * Registers new entries: the texts of the three fields go into the book through InsertOrdered, and
 * the dialog then clears itself for the next one. Edits, loading and both outcomes of a
 * registration all end in UpdateCommitButton, so the button follows both the fields and the room
 * left.
 */
#include "dialogs/touroku.h"

#include "ui_touroku.h"

#include "book/EntryRules.h"
#include "book/PhoneBook.h"
#include "dialogs/EntryFields.h"
#include "dialogs/MainOps.h"
#include "widgets/MessageBox.h"

namespace {
constexpr DialogTraits traits{.slot = WindowSlot::Touroku, .refillsMainList = true, .helpTopic = 11};

const QString fullText = QStringLiteral("登録不可");

} // namespace

touroku::touroku(const DialogContext& ctx, QWidget* parent)
    : DialogBase(ctx, traits, parent), ui(std::make_unique<Ui::touroku>()) {
    ui->setupUi(this);
    PrepareWindow(QSize(318, 105));
    new EntryFields(ui->Text1, ui->Text2, ui->Text3, ui->Command1, [this] { UpdateCommitButton(); });
    // Must be read before the first ShowRoom, which may overwrite the tooltip and later puts this
    // text back once the book has room.
    commitTip_ = ui->Command1->toolTip();

    OpenForm(&touroku::Command1_Click);
}

touroku::~touroku() = default;

void touroku::Form_Load() {
    ShowRoom();
    PlaceAt();
}

void touroku::Command1_Click() {
    const QString name = ui->Text1->text();
    const QString reading = ui->Text2->text();
    const QString number = ui->Text3->text();
    // The dialog stays open, so the book can fill up while it is showing.
    if (ctx_.book.IsFull() || !ctx_.book.InsertOrdered(name, reading, number)) {
        // On this path the typed texts stay in their fields; only the button and its tooltip
        // change.
        MessageBox::Inform(this, fullText,
                           QStringLiteral("最大登録数に達しているため、これ以上登録できません"));
        ShowRoom();
        return;
    }
    MessageBox::Inform(this, QStringLiteral("登録の確認"),
                       QStringLiteral("名前：　") + name + QStringLiteral("\r\nふりがな：　") + reading +
                           QStringLiteral("\r\n電話番号：　") + number + QStringLiteral("   を登録しました"));
    ui->Text1->setText(QString());
    ui->Text2->setText(QString());
    ui->Text3->setText(QString());
    ctx_.main.MarkDirty();
    // The entry just added may have taken the last free slot.
    ShowRoom();
    // Ready for the next entry.
    ui->Text1->setFocus(Qt::OtherFocusReason);
}

void touroku::UpdateCommitButton() {
    ui->Command1->setEnabled(CanRegister(AllBlack(*ui->Text1, *ui->Text2, *ui->Text3), ctx_.book));
}

// A full book keeps the commit button disabled; its tooltip says why.
void touroku::ShowRoom() {
    ui->Command1->setToolTip(ctx_.book.IsFull() ? fullText : commitTip_);
    UpdateCommitButton();
}

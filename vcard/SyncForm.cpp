/*
 * Drives the synchronisation of one book from a form: Command1 picks the book, Command2 runs a
 * preview, Command3 the real sync, and Command4 hides the form and emits Closed. Both runs go
 * through Run, which builds the account from the text fields, opens the address book source and
 * hands both to RunSync. The report, or the error from opening the source, ends up in Text5.
 */
#include "vcard/SyncForm.h"

#include "ui_SyncForm.h"

#include "vcard/OpenAddressBook.h"
#include "vcard/Sync.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QDir>

namespace {

// The removals shown in the question; the report lists them all.
constexpr size_t shownRemovals = 15;

} // namespace

SyncForm::SyncForm(ReadingDictionary* dictionary, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SyncForm>()), dictionary_(dictionary) {
    // Creates the widgets, so it has to come before the connects, which read their pointers.
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &SyncForm::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &SyncForm::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &SyncForm::Command3_Click);
    connect(ui->Command4, &QPushButton::clicked, this, &SyncForm::Command4_Click);
}

// Defined where ui_SyncForm.h makes Ui::SyncForm complete, as the unique_ptr needs that to delete
// it.
SyncForm::~SyncForm() = default;

void SyncForm::Command1_Click() {
    const std::optional<QString> chosen =
        FileDialog::Open(this, QStringLiteral("同期するデーターファイルの選択"),
                         QStringLiteral("ＰＥＬＮＯＶＡデーターファイル(*.dat)|*.dat|"));
    // A cancelled dialog leaves the earlier choice in place.
    if (chosen) {
        bookPath_ = *chosen;
        ui->Label6->setText(QDir::toNativeSeparators(bookPath_));
    }
}

void SyncForm::Command2_Click() {
    Run(true);
}

void SyncForm::Command3_Click() {
    Run(false);
}

void SyncForm::Command4_Click() {
    hide();
    emit Closed();
}

void SyncForm::Run(bool dryRun) {
    // Text4, the address book, may stay empty; only the book, Text1 and Text2 are required.
    if (bookPath_.isEmpty() || ui->Text1->text().trimmed().isEmpty() ||
        ui->Text2->text().trimmed().isEmpty()) {
        MessageBox::Inform(this, QStringLiteral("同期の確認"),
                           QStringLiteral("サーバー、ユーザー名とデーターファイルを指定して下さい"));
        return;
    }
    SyncAccount given;
    given.server = ui->Text1->text().trimmed();
    given.user = ui->Text2->text().trimmed();
    given.addressBook = ui->Text4->text().trimmed();
    // Done before the source is opened, so that OpenAddressBook gets the remembered address book
    // and certificate.
    SyncAccount account = RememberedAccount(bookPath_, given);
    QString error;
    const std::unique_ptr<AddressBookSource> source = OpenAddressBook(account, ui->Text3->text(), &error);
    if (!source) {
        ui->Text5->setPlainText(error);
        MessageBox::Inform(this, QStringLiteral("同期エラー"), error, MessageBox::Icon::Critical);
        return;
    }
    SyncOptions options;
    options.dryRun = dryRun;
    const bool allowed = ui->Check1->isChecked();
    options.confirmRemovals = [this, allowed, dryRun](const std::vector<CardEntry>& removals) {
        if (!allowed) {
            return false;
        }
        // A preview takes the ticked box as the yes and puts no question.
        if (dryRun) {
            return true;
        }
        QString text =
            QStringLiteral("サーバーで削除されたカードの項目を%1件削除します。よろしいですか？\r\n")
                .arg(removals.size());
        for (size_t i = 0; i < std::min(removals.size(), shownRemovals); ++i) {
            // Both values go in with one arg call, so a "%2" inside a name is not taken for a
            // placeholder.
            text += QStringLiteral("\r\n%1 %2").arg(removals[i].name, removals[i].number);
        }
        // With 20 removals, 15 are listed and this line says 5 more; with exactly 15 it is left
        // out.
        if (removals.size() > shownRemovals) {
            text += QStringLiteral("\r\n…ほか%1件").arg(removals.size() - shownRemovals);
        }
        return MessageBox::AskYes(this, QStringLiteral("削除の確認"), text);
    };
    const SyncOutcome outcome = RunSync(bookPath_, account, *source, options, dictionary_);
    ui->Text5->setPlainText(outcome.report);
    if (outcome.status == SyncOutcome::Status::Failed || outcome.status == SyncOutcome::Status::Busy ||
        outcome.status == SyncOutcome::Status::Stopped) {
        // The box shows only the report's first line; Text5 holds the whole.
        MessageBox::Inform(this, QStringLiteral("同期エラー"), outcome.report.section(u'\n', 0, 0),
                           MessageBox::Icon::Critical);
    } else if (!dryRun) {
        MessageBox::Inform(this, QStringLiteral("同期完了の確認"), QStringLiteral("同期が終わりました"));
    }
}

#include "apps/pelvcard/SyncForm.h"

#include "ui_SyncForm.h"

#include "carddav/ServerAddress.h"
#include "desktop/Credentials.h"
#include "sync/OpenAddressBook.h"
#include "sync/Sync.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QDir>

namespace {

// The removals shown in the question; the report lists them all.
constexpr size_t shownRemovals = 15;

} // namespace

SyncForm::SyncForm(ReadingDictionary* dictionary, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SyncForm>()), dictionary_(dictionary) {
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &SyncForm::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &SyncForm::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &SyncForm::Command3_Click);
    connect(ui->Command4, &QPushButton::clicked, this, &SyncForm::Command4_Click);
}

SyncForm::~SyncForm() = default;

void SyncForm::Command1_Click() {
    const std::optional<QString> chosen =
        FileDialog::Open(this, QStringLiteral("同期するデーターファイルの選択"),
                         QStringLiteral("ＰＥＬＮＯＶＡデーターファイル(*.dat)|*.dat|"));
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

bool SyncForm::AcceptCertificate(const QByteArray& fingerprint) {
    return MessageBox::Show(
               this, QStringLiteral("証明書の確認"),
               QStringLiteral("サーバー（%1）の証明書は、このコンピューターが信頼していません。\r\n"
                              "証明書の指紋（SHA-256）:\r\n%2\r\n\r\n"
                              "サーバーの管理者に指紋が正しいことを確かめましたか？この証明書を受け入れて"
                              "接続しますか？")
                   .arg(ui->Text1->text().trimmed(), QString::fromLatin1(fingerprint)),
               MessageBox::Icon::Question, MessageBox::Buttons::YesNoDefaultNo) == MessageBox::Answer::Yes;
}

void SyncForm::Command4_Click() {
    hide();
    emit Closed();
}

void SyncForm::Run(bool dryRun) {
    if (bookPath_.isEmpty() || ui->Text1->text().trimmed().isEmpty() ||
        ui->Text2->text().trimmed().isEmpty()) {
        MessageBox::Inform(this, QStringLiteral("同期の確認"),
                           QStringLiteral("サーバー、ユーザー名とデーターファイルを指定して下さい"));
        return;
    }
    const QString addressError = ParseServerAddress(ui->Text1->text()).error;
    if (!addressError.isEmpty()) {
        MessageBox::Inform(this, QStringLiteral("同期の確認"), addressError);
        return;
    }
    SyncAccount given;
    given.server = ui->Text1->text().trimmed();
    given.user = ui->Text2->text().trimmed();
    given.addressBook = ui->Text4->text().trimmed();
    SyncAccount account = RememberedAccount(bookPath_, given);
    // An empty field: the password kept in the keychain.
    QString password = ui->Text3->text();
    const std::unique_ptr<Credentials> keychain = SystemCredentials();
    const bool stored = password.isEmpty();
    if (stored) {
        CredentialAnswer answer = keychain->Load(account.server, account.user);
        if (answer.status != CredentialAnswer::Status::Done) {
            MessageBox::Inform(
                this, QStringLiteral("同期の確認"),
                answer.status == CredentialAnswer::Status::Failed
                    ? QStringLiteral("キーチェーンを読めませんでした（%1）。パスワードを入力して下さい")
                          .arg(answer.error)
                    : QStringLiteral("パスワードを入力して下さい"));
            return;
        }
        password = std::move(answer.password);
    }
    SyncOptions options;
    options.dryRun = dryRun;
    const bool allowed = ui->Check1->isChecked();
    options.confirmRemovals = [this, allowed, dryRun](const std::vector<CardEntry>& removals) {
        if (!allowed) {
            return false;
        }
        if (dryRun) {
            return true;
        }
        QString text =
            QStringLiteral("サーバーで削除されたカードの項目を%1件削除します。よろしいですか？\r\n")
                .arg(removals.size());
        for (size_t i = 0; i < std::min(removals.size(), shownRemovals); ++i) {
            text += QStringLiteral("\r\n%1 %2").arg(removals[i].name, removals[i].number);
        }
        if (removals.size() > shownRemovals) {
            text += QStringLiteral("\r\n…ほか%1件").arg(removals.size() - shownRemovals);
        }
        return MessageBox::AskYes(this, QStringLiteral("削除の確認"), text);
    };
    // Asked again, for what more often is a glitch of the server than the user's wish.
    options.confirmSweep = [this, dryRun](const SweepingChange& sweep) {
        return !dryRun &&
               MessageBox::Show(this, QStringLiteral("同期の確認"),
                                SweepText(sweep) + QStringLiteral("\r\n\r\nそれでも同期しますか？"),
                                MessageBox::Icon::Question,
                                MessageBox::Buttons::YesNoDefaultNo) == MessageBox::Answer::Yes;
    };
    SourceAccess access;
    SyncOutcome outcome = SyncFromServer(bookPath_, account, password, options, dictionary_, access);
    // Once, with the user's yes, for the certificate the system does not trust.
    if (!access.refusedFingerprint.isEmpty() && AcceptCertificate(access.refusedFingerprint)) {
        account.certificate = access.refusedFingerprint;
        outcome = SyncFromServer(bookPath_, account, password, options, dictionary_, access);
    }
    if (access.signedIn && !access.passwordRefused && !stored) {
        const CredentialAnswer kept = keychain->Store(account.server, account.user, password);
        if (kept.status == CredentialAnswer::Status::Failed) {
            outcome.report +=
                QStringLiteral("\nパスワードをキーチェーンに保存できませんでした（%1）。\n").arg(kept.error);
        }
    }
    password.fill(u'\0');
    if (access.passwordRefused) {
        outcome = {
            SyncOutcome::Status::Failed,
            QStringLiteral("サーバーがパスワードを拒否しました。ユーザー名とパスワードを確かめて下さい。\n") +
                outcome.report};
    } else if (!access.refusedFingerprint.isEmpty()) {
        outcome.status = SyncOutcome::Status::Failed;
    }
    ui->Text5->setPlainText(outcome.report);
    if (outcome.status == SyncOutcome::Status::Failed || outcome.status == SyncOutcome::Status::Busy ||
        outcome.status == SyncOutcome::Status::Stopped) {
        MessageBox::Inform(this, QStringLiteral("同期エラー"), outcome.report.section(u'\n', 0, 0),
                           MessageBox::Icon::Critical);
    } else if (!dryRun) {
        MessageBox::Inform(
            this, QStringLiteral("同期完了の確認"),
            outcome.status == SyncOutcome::Status::Kept
                ? QStringLiteral("同期が終わりました（サーバーで削除されたカードの項目は残しました）")
                : QStringLiteral("同期が終わりました"));
    }
}

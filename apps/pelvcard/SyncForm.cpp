/*
 * The page that syncs a data file with a server's address book. The trial and the real sync share
 * Run, which checks the fields, builds the account, the options and the prompts, and makes one
 * SyncSession call; questions that come up during it are answered through callbacks, mostly with
 * message boxes. The result then passes through Show, which puts the report on the page. The
 * chosen file is kept in bookPath_ between runs.
 */
#include "apps/pelvcard/SyncForm.h"

#include "ui_SyncForm.h"

#include "apps/pelvcard/SyncSession.h"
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

// The dictionary is not owned; it is handed to each sync and must live as long as the page can
// start one.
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
    // Cancelling the dialog keeps the file chosen before.
    if (chosen) {
        bookPath_ = *chosen;
        ui->Label6->setText(QDir::toNativeSeparators(bookPath_));
    }
}

void SyncForm::Command2_Click() {
    // The trial: the same path as the real sync, with dryRun set.
    Run(true);
}

void SyncForm::Command3_Click() {
    Run(false);
}

// Called from within the sync when the certificate is not trusted. No is the default button, so
// that a hasty Enter does not accept it.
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
    // The page is hidden, not destroyed, so its fields and report are still there when it is shown
    // again.
    hide();
    emit Closed();
}

// The sync's questions: the removals (only with the box ticked), then a sweep of the book.
SyncOptions SyncForm::Options(bool dryRun) {
    SyncOptions options;
    options.dryRun = dryRun;
    // Read once when the sync starts; ticking or clearing the box later does not change the
    // answer.
    const bool allowed = ui->Check1->isChecked();
    options.confirmRemovals = [this, allowed, dryRun](const std::vector<CardEntry>& removals) {
        if (!allowed) {
            return false;
        }
        // A trial with the box ticked agrees without asking, so that its report can include the
        // removals.
        if (dryRun) {
            return true;
        }
        QString text =
            QStringLiteral("サーバーで削除されたカードの項目を%1件削除します。よろしいですか？\r\n")
                .arg(removals.size());
        // With 20 removals, 15 are listed and the line after them counts the other 5; with 15 or
        // fewer that line is left out.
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
        // A trial answers no without showing the box.
        return !dryRun &&
               MessageBox::Show(this, QStringLiteral("同期の確認"),
                                SweepText(sweep) + QStringLiteral("\r\n\r\nそれでも同期しますか？"),
                                MessageBox::Icon::Question,
                                MessageBox::Buttons::YesNoDefaultNo) == MessageBox::Answer::Yes;
    };
    return options;
}

// The report on the page, and a box that says how the sync ended.
void SyncForm::Show(const SyncOutcome& outcome, bool dryRun) {
    ui->Text5->setPlainText(outcome.report);
    if (outcome.status == SyncOutcome::Status::Failed || outcome.status == SyncOutcome::Status::Busy ||
        outcome.status == SyncOutcome::Status::Stopped) {
        // The box takes only the report's first line, so whoever builds a report must put the
        // reason there; the full text is on the page. A trial that ends well shows no box at all.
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

void SyncForm::Run(bool dryRun) {
    // The address book's name may stay empty; the other fields checked here may not, and spaces
    // alone count as empty.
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
    std::optional<QString> typed;
    // Not trimmed, unlike the other fields, since spaces can be part of a password.
    if (!ui->Text3->text().isEmpty()) {
        typed = ui->Text3->text();
    }
    const std::unique_ptr<Credentials> keychain = SystemCredentials();
    const SyncOptions options = Options(dryRun);
    // Without a kept password the user types one into the field, as after a kept one was refused.
    QString unread;
    // Set by the prompts below, which hold these locals by reference and so are usable only during
    // this call of Run.
    bool keptRefused = false;
    SessionPrompts prompts;
    prompts.keychainUnread = [&unread](const QString& error) { unread = error; };
    prompts.keptRefused = [&keptRefused] { keptRefused = true; };
    // Never supplies a password: it moves the focus to the field and gives up, and the user starts
    // the sync again after typing. After a refused kept password it shows no box, because the
    // message further down tells of it.
    prompts.password = [&]() -> std::optional<QString> {
        if (!keptRefused) {
            MessageBox::Inform(
                this, QStringLiteral("同期の確認"),
                !unread.isEmpty()
                    ? QStringLiteral("キーチェーンを読めませんでした（%1）。パスワードを入力して下さい")
                          .arg(unread)
                    : QStringLiteral("パスワードを入力して下さい"));
        }
        ui->Text3->setFocus();
        return std::nullopt;
    };
    prompts.certificate = [this](const QByteArray& fingerprint) { return AcceptCertificate(fingerprint); };
    const SessionResult session =
        SyncSession(bookPath_, account, std::move(typed), keychain.get(), options, dictionary_, prompts);
    // Nothing is reported, and the text of an earlier report stays on the page.
    if (session.noPassword) {
        return;
    }
    SyncOutcome outcome = session.outcome;
    if (!session.storeError.isEmpty()) {
        // Added at the end, so it appears on the page but does not displace the first line that an
        // error box shows.
        outcome.report += QStringLiteral("\nパスワードをキーチェーンに保存できませんでした（%1）。\n")
                              .arg(session.storeError);
    }
    if (session.access.passwordRefused) {
        // The explanation goes before the report, which makes it the line shown in the box. Which
        // one depends on where the refused password came from, the keychain or the field.
        outcome = {SyncOutcome::Status::Failed,
                   (keptRefused
                        ? QStringLiteral("キーチェーンに保存したパスワードが拒否されました。"
                                         "パスワードを入力して下さい。\n")
                        : QStringLiteral("サーバーがパスワードを拒否しました。ユーザー名とパスワードを確"
                                         "かめて下さい。\n")) +
                       outcome.report};
    } else if (!session.access.refusedFingerprint.isEmpty()) {
        // Whatever status came back, a refused certificate is shown as an error and not as a
        // finished sync.
        outcome.status = SyncOutcome::Status::Failed;
    }
    Show(outcome, dryRun);
}

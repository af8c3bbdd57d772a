#include "apps/pelvcard/VCardForm.h"

#include "ui_VCardForm.h"

#include "apps/pelvcard/ReadingsForm.h"
#include "apps/pelvcard/SyncForm.h"
#include "cards/CardFiles.h"
#include "storage/AppFolder.h"
#include "storage/SafeFile.h"
#include "sync/SyncState.h"
#include "widgets/FileDialog.h"
#include "widgets/GrowingForm.h"
#include "widgets/MessageBox.h"
#include "widgets/Pictures.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QShortcut>

namespace {

const QString bookFilter = QStringLiteral("ＰＥＬＮＯＶＡデーターファイル(*.dat)|*.dat|");
const QString cardFilter = QStringLiteral("vCardファイル(*.vcf)|*.vcf|");

// PELVCARD's page of the help file, for both of its pages.
constexpr int vcardHelpTopic = 20;

// For a screen reader the window is a frame and the sync page a pane, each by its name, not a
// nameless client area.
QAccessibleInterface* FrameAndPage(const QString& className, QObject* object) {
    if (className == u"VCardForm") {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (className == u"SyncForm") {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Pane);
    }
    return nullptr;
}

// The page's first control that Tab reaches, in its tab order.
void FocusFirstField(QWidget* page) {
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace

VCardForm::VCardForm(ReadingDictionary* dictionary, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::VCardForm>()), dictionary_(dictionary) {
    static const bool accessible = (QAccessible::installFactory(FrameAndPage), true);
    Q_UNUSED(accessible);
    ui->setupUi(this);
    syncPage_ = new SyncForm(dictionary_, this);
    syncPage_->setAccessibleName(syncPage_->windowTitle());
    syncPage_->hide();
    connect(syncPage_, &SyncForm::Closed, this, &VCardForm::SyncPage_Closed);
    setWindowIcon(ProgramIcon());
    // Wider, the paths and the report show more; taller, the report alone grows.
    LetFormGrow(this);
    LetFormGrow(syncPage_);
    help_.SetHelpFile(AppFolder() + helpFileName);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            [this] { help_.ShowHelpTopic(this, vcardHelpTopic); });
    ShowDirection();
    ShowIdle();

    connect(ui->Option1, &QRadioButton::toggled, this, &VCardForm::Option1_Toggled);
    connect(ui->Check2, &QCheckBox::toggled, this, &VCardForm::Check2_Toggled);
    connect(ui->Command1, &QPushButton::clicked, this, &VCardForm::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &VCardForm::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &VCardForm::Command3_Click);
    connect(ui->Command4, &QPushButton::clicked, this, &VCardForm::Command4_Click);
    connect(ui->Command5, &QPushButton::clicked, this, &VCardForm::Command5_Click);
}

VCardForm::~VCardForm() = default;

bool VCardForm::Exporting() const {
    return ui->Option1->isChecked();
}

void VCardForm::ShowDirection() {
    const bool out = Exporting();
    ui->Label1->setText(
        out ? QStringLiteral("1. 書き出すＰＥＬＮＯＶＡのデーターファイル（pelnova210.dat）を選択して下さい")
            : QStringLiteral("1. 取り込むvCardファイル（.vcf）を選択して下さい"));
    ui->Label4->setText(out ? QStringLiteral("2. 書き出すvCardファイルの名前を決めて変換して下さい")
                            : QStringLiteral("2. ＰＥＬＮＯＶＡVer2.10が入ってるフォルダに pelnova210.dat "
                                             "というファイル名で変換して下さい"));
    ui->Check1->setEnabled(out);
    ui->Check2->setEnabled(!out);
    ui->Command3->setEnabled(!out && ui->Check2->isChecked());
}

// Before a run the bar is not shown: empty, it would look like a field to fill in. The last
// run's report goes with it.
void VCardForm::ShowIdle() {
    ui->ProgressBar1->hide();
    ui->ProgressBar1->setValue(0);
    ui->Label6->setText(QStringLiteral("まだ変換していません"));
    ui->Text1->clear();
    ui->Command4->setEnabled(false);
}

// The chosen input belongs to one direction: a new direction starts from the first step.
void VCardForm::Option1_Toggled() {
    inputPath_.clear();
    ui->Label3->clear();
    ui->Command2->setEnabled(false);
    ShowIdle();
    ShowDirection();
}

void VCardForm::Check2_Toggled() {
    ui->Command3->setEnabled(!Exporting() && ui->Check2->isChecked());
}

void VCardForm::Command1_Click() {
    const std::optional<QString> chosen =
        Exporting() ? FileDialog::Open(this, QStringLiteral("書き出すデーターファイルの選択"), bookFilter)
                    : FileDialog::Open(this, QStringLiteral("取り込むvCardファイルの選択"), cardFilter);
    if (!chosen) {
        return;
    }
    inputPath_ = *chosen;
    ui->Label3->setText(QDir::toNativeSeparators(inputPath_));
    ui->Command2->setEnabled(true);
    ShowIdle();
}

void VCardForm::Command3_Click() {
    const std::optional<QString> chosen =
        FileDialog::Open(this, QStringLiteral("追加先のデーターファイルの選択"), bookFilter);
    if (!chosen) {
        return;
    }
    intoPath_ = *chosen;
    ui->Label5->setText(QDir::toNativeSeparators(intoPath_));
}

void VCardForm::Command2_Click() {
    const bool out = Exporting();
    const bool adding = !out && ui->Check2->isChecked();
    if (adding && intoPath_.isEmpty()) {
        MessageBox::Inform(this, QStringLiteral("変換の確認"),
                           QStringLiteral("追加先のデーターファイルを選択して下さい"));
        return;
    }
    QString into = adding ? intoPath_ : QString();
    const std::optional<QString> output =
        out ? FileDialog::Save(this, QStringLiteral("vCardファイルに書き出す"), cardFilter,
                               QStringLiteral("pelnova210.vcf"))
            : FileDialog::Save(this, QStringLiteral("ＰＥＬＮＯＶＡVer2.10データーファイルに変換"),
                               QStringLiteral("ＰＥＬＮＯＶＡVer2.10データーファイル|pelnova210.dat|"),
                               into.isEmpty() ? QStringLiteral("pelnova210.dat") : into);
    if (!output) {
        return;
    }
    if (!ConfirmOutput(*output, into)) {
        return;
    }
    ShowIdle();
    ui->ProgressBar1->show();
    ui->Label6->setText(QStringLiteral("変換しています…"));
    const Progress progress = [this](int done, int total) {
        ui->ProgressBar1->setMaximum(std::max(total, 1));
        ui->ProgressBar1->setValue(done);
        // Only the bar is drawn; clicks wait until the conversion is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const CardFileResult result =
        out ? ExportFile(inputPath_, *output,
                         ui->Check1->isChecked() ? VCard::Version::V21 : VCard::Version::V30, dictionary_,
                         LinkedEntries(inputPath_), progress)
            : ImportFile(inputPath_, into, *output, dictionary_, progress,
                         [this](std::vector<UnreadCard>& unread) {
                             ui->Label6->setText(QStringLiteral("ふりがなの入力を待っています"));
                             return ReadingsForm::Ask(this, unread);
                         });
    ui->Text1->setPlainText(result.report);
    ui->Command4->setEnabled(true);
    // The box says what happened in its text, so that a short title is all the frame must show.
    const QString summary = result.report.section(u'\n', 0, 0);
    if (result.ok) {
        ui->Label6->setText(QStringLiteral("変換が終わりました"));
        MessageBox::Inform(this, QStringLiteral("変換完了の確認"),
                           QStringLiteral("変換が終わりました。\r\n") + summary +
                               (result.leftOut > 0
                                    ? QStringLiteral("\r\n取り込めなかったカードは下の報告にあります。")
                                    : QString()));
    } else {
        ui->Label6->setText(result.cancelled ? QStringLiteral("取りやめました")
                                             : QStringLiteral("変換できませんでした"));
        MessageBox::Inform(this, QStringLiteral("変換エラー"), summary,
                           result.cancelled ? MessageBox::Icon::Information : MessageBox::Icon::Critical);
    }
}

// An existing output is replaced only when the user says so, told what it holds. A book with
// entries that an import would replace is added to unless the user chooses otherwise; an empty
// book loses nothing and is added to without a question.
bool VCardForm::ConfirmOutput(const QString& output, QString& into) {
    if (!NameTaken(output) || (!into.isEmpty() && SameFile(into, output))) {
        return true;
    }
    const QString shown = QDir::toNativeSeparators(output);
    const std::optional<int> entries = Exporting() ? std::nullopt : BookEntryCount(output);
    if (entries == 0) {
        if (into.isEmpty()) {
            into = output;
        }
        return true;
    }
    if (!entries) {
        return MessageBox::AskYes(this, QStringLiteral("上書きの確認"),
                                  QStringLiteral("%1 は既にあります。\r\n置き換えますか？").arg(shown));
    }
    if (into.isEmpty() &&
        MessageBox::AskYes(
            this, QStringLiteral("追加の確認"),
            QStringLiteral("%1 には既に%2件の項目があります。\r\nカードをこのデーターファイルに"
                           "追加しますか？\r\n（「いいえ」を選ぶと置き換えを確かめます）")
                .arg(shown)
                .arg(*entries))) {
        into = output;
        return true;
    }
    return MessageBox::Show(
               this, QStringLiteral("上書きの確認"),
               QStringLiteral("%1 を置き換えると、その%2件の項目はなくなります。\r\n置き換えますか？")
                   .arg(shown)
                   .arg(*entries),
               MessageBox::Icon::Question, MessageBox::Buttons::YesNoDefaultNo) == MessageBox::Answer::Yes;
}

void VCardForm::Command4_Click() {
    QGuiApplication::clipboard()->setText(ui->Text1->toPlainText());
}

// The sync page takes the first page's place: its controls are hidden, so that neither their
// drawing nor the Tab key reaches them under the second page.
void VCardForm::Command5_Click() {
    firstPage_.clear();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != syncPage_ && !control->isHidden()) {
            firstPage_.push_back(control);
            control->hide();
        }
    }
    syncPage_->show();
    FocusFirstField(syncPage_);
}

void VCardForm::SyncPage_Closed() {
    for (QWidget* control : firstPage_) {
        control->show();
    }
    firstPage_.clear();
    ui->Command5->setFocus();
}

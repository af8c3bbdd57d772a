#include "mainwin/MainWindow.h"

#include "ui_main.h"

#include "dialing/DialSelected.h"
#include "dialogs/Del.h"
#include "dialogs/Ver.h"
#include "dialogs/henkou.h"
#include "dialogs/maxhenkou.h"
#include "dialogs/touroku.h"
#include "mainwin/StartupMessages.h"
#include "platform/Desktop.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "platform/PlainToolTip.h"
#include "platform/Pointers.h"
#include "storage/BookFile.h"
#include "storage/NumberText.h"
#include "storage/WindowPlacing.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMouseEvent>

namespace {

constexpr int mainHelpTopic = 10;
constexpr int capacityLimit = 1000;
const QSize imageSize(20, 20);

} // namespace

MainWindow::MainWindow(PhoneBook& book, WindowPlaces& places, HelpViewer& help, Desktop& desktop,
                       const QString& folder, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::MainWindow>()), book_(book), places_(places), help_(help), desktop_(desktop),
      folder_(folder) {
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowIcon(ProgramIcon());

    const std::pair<QLabel*, const char*> pictures[] = {
        {ui->Image1, "register"},    {ui->Image9, "register_off"},  {ui->Image3, "delete"},
        {ui->Image10, "delete_off"}, {ui->Image2, "change"},        {ui->Image11, "change_off"},
        {ui->Image4, "capacity"},    {ui->Image13, "capacity_off"}, {ui->Image5, "save"},
        {ui->Image12, "save_off"},   {ui->Image7, "exit"},          {ui->Image8, "help"},
        {ui->Image14, "dial"},       {ui->Image6, "dial_off"}};
    for (const auto& [label, name] : pictures) {
        label->setPixmap(Picture(QString::fromLatin1(name), imageSize));
    }
    // Each command image lies over its greyed twin; hiding it shows the twin and its tooltip.
    for (QLabel* command : {ui->Image1, ui->Image3, ui->Image2, ui->Image4, ui->Image5, ui->Image14}) {
        command->raise();
        command->hide();
    }
    // Screen readers announce a picture command by the caption beside it.
    const std::pair<QLabel*, QLabel*> commands[] = {{ui->Image1, ui->Label1}, {ui->Image3, ui->Label2},
                                                    {ui->Image2, ui->Label3}, {ui->Image4, ui->Label4},
                                                    {ui->Image5, ui->Label5}, {ui->Image7, ui->Label7},
                                                    {ui->Image8, ui->Label8}, {ui->Image14, nullptr}};
    for (const auto& [command, caption] : commands) {
        SetPointer(command, Pointer::Click);
        command->setAccessibleName(caption ? caption->text() : QStringLiteral("ダイヤル"));
        command->setAccessibleDescription(command->toolTip());
        command->installEventFilter(this);
    }
    for (QWidget* hint : std::initializer_list<QWidget*>{ui->Frame1, ui->Label9, ui->Image9, ui->Image10,
                                                         ui->Image11, ui->Image13, ui->Image12, ui->Image6}) {
        SetPointer(hint, Pointer::Hint);
    }
    SetPointer(ui->List1, Pointer::Select);
    ui->Label11->unsetCursor();
    KeepToolTipPlain(ui->Label11); // it carries the selected name
    for (QLabel* caption :
         {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5, ui->Label7, ui->Label8}) {
        caption->adjustSize();
    }

    connect(ui->List1, &QListWidget::itemSelectionChanged, this, &MainWindow::List1_Click);
    connect(ui->mnuTouroku, &QAction::triggered, this, [this] { OpenDialog<touroku>(nullptr); });
    connect(ui->mnuDel, &QAction::triggered, this, [this] { OpenDialog<Del>(nullptr); });
    connect(ui->mnuHenkou, &QAction::triggered, this, [this] { OpenDialog<henkou>(nullptr); });
    connect(ui->mnuMax, &QAction::triggered, this, [this] { OpenDialog<maxhenkou>(nullptr); });
    connect(ui->mnuVer, &QAction::triggered, this, [this] { OpenDialog<Ver>(nullptr); });
    connect(ui->mnuSave, &QAction::triggered, this, &MainWindow::SaveCommand);
    connect(ui->mnuExit, &QAction::triggered, this, &MainWindow::close);
    connect(ui->mnuSelectdial, &QAction::triggered, this, &MainWindow::DialCommand);
    connect(ui->mnuNotdial, &QAction::triggered, this, &MainWindow::mnuNotdial_Click);
    connect(ui->mnuUsedial, &QAction::triggered, this, &MainWindow::mnuUsedial_Click);
    connect(ui->mnuMhelp, &QAction::triggered, this, [this] { help_.ShowHelpTopic(this, mainHelpTopic); });
    connect(ui->mnuHelp, &QAction::triggered, this, [this] { help_.ShowHelpContents(this); });
}

MainWindow::~MainWindow() = default;

bool MainWindow::Form_Load() {
    const auto fail = [this] {
        MessageBox::Inform(nullptr, MainTexts::FailureTitle(), MainTexts::FailureText(),
                           MessageBox::Icon::Critical);
        return false;
    };
    const LoadResult loaded = LoadBook(book_, folder_);
    if (loaded.welcome) {
        MessageBox::Inform(nullptr, MainTexts::WelcomeTitle(), MainTexts::WelcomeText(),
                           MessageBox::Icon::None);
    }
    if (loaded.outcome == LoadOutcome::WrongHeader) {
        MessageBox::Inform(nullptr, MainTexts::WrongHeaderTitle(), MainTexts::WrongHeaderText(),
                           MessageBox::Icon::Critical);
        return false;
    }
    if (loaded.outcome == LoadOutcome::Failed) {
        return fail();
    }
    RefillMainList();
    help_.SetHelpFile(folder_ + QStringLiteral("PELNOVA210HELP.hlp"));
    const std::optional<bool> dialMode = LoadSettings(places_, folder_);
    if (!dialMode) {
        return fail();
    }
    if (!*dialMode) {
        ui->mnuNotdial->setEnabled(false);
        ui->mnuUsedial->setEnabled(true);
    }
    ensurePolished();
    adjustSize();
    if (!PlaceWindow(*this, places_, WindowSlot::Main)) {
        return fail();
    }
    RefreshMainState();
    return true;
}

void MainWindow::MarkDirty() {
    ui->Image5->show();
    ui->mnuSave->setEnabled(true);
}

void MainWindow::RefillMainList() {
    ui->List1->clear();
    QStringList names;
    names.reserve(std::max<int>(book_.Count(), 0));
    for (int i = 1; i <= book_.Count(); ++i) {
        names << book_.Names(i);
    }
    ui->List1->addItems(names);
}

void MainWindow::ClearNumberDisplay() {
    ui->Label11->clear();
    ui->Image14->hide();
    ui->Label11->setToolTip(QString());
    ui->mnuSelectdial->setEnabled(false);
}

void MainWindow::RefreshMainState() {
    const int count = book_.Count();
    const int capacity = book_.Capacity();
    ui->Label9->setText(QStringLiteral("登録数：") + NumberText::SignedForm(count) + u'/' +
                        NumberText::SignedForm(capacity));
    ui->Label9->adjustSize();
    const bool room = count < capacity;
    ui->Image1->setVisible(room);
    ui->mnuTouroku->setEnabled(room);
    ui->Label9->setToolTip(room ? QStringLiteral("残り") + NumberText::SignedForm(capacity - count) +
                                      QStringLiteral("登録可能")
                                : QStringLiteral("登録不可"));
    const bool entries = count > 0;
    ui->Image3->setVisible(entries);
    ui->Image2->setVisible(entries);
    ui->mnuDel->setEnabled(entries);
    ui->mnuHenkou->setEnabled(entries);
    const bool canGrow = count < capacityLimit;
    ui->Image4->setVisible(canGrow);
    ui->mnuMax->setEnabled(canGrow);
}

bool MainWindow::IsDirty() const {
    return ui->mnuSave->isEnabled();
}
bool MainWindow::DialModeOn() const {
    return ui->mnuNotdial->isEnabled();
}

void MainWindow::List1_Click() {
    const QList<QListWidgetItem*> selected = ui->List1->selectedItems();
    if (selected.isEmpty()) {
        ui->Label11->clear();
        return;
    }
    const int slot = ui->List1->row(selected.constFirst()) + 1;
    ui->Label11->setText(book_.Numbers(slot));
    ui->Label11->setToolTip(QStringLiteral("名前： ") + book_.Names(slot));
    if (DialModeOn()) {
        ui->Image14->show();
        ui->mnuSelectdial->setEnabled(true);
    }
}

void MainWindow::mnuNotdial_Click() {
    ui->mnuNotdial->setEnabled(false);
    ui->mnuUsedial->setEnabled(true);
    ui->mnuSelectdial->setEnabled(false);
    ui->Image14->hide();
}

void MainWindow::mnuUsedial_Click() {
    ui->mnuNotdial->setEnabled(true);
    ui->mnuUsedial->setEnabled(false);
    if (!ui->Label11->text().isEmpty()) {
        ui->mnuSelectdial->setEnabled(true);
        ui->Image14->show();
    }
}

bool MainWindow::SaveCommand() {
    if (!SaveBook(book_, folder_)) {
        // The book on disk is the old one: keep the changes marked unsaved.
        MessageBox::Inform(this, MainTexts::SaveFailedTitle(), MainTexts::SaveFailedText(),
                           MessageBox::Icon::Critical);
        return false;
    }
    ui->Image5->hide();
    ui->mnuSave->setEnabled(false);
    MessageBox::Inform(this, MainTexts::SaveTitle(), MainTexts::SavedText());
    return true;
}

void MainWindow::DialCommand() {
    const QList<QListWidgetItem*> selected = ui->List1->selectedItems();
    if (selected.isEmpty() || ui->Label11->text().isEmpty()) {
        return;
    }
    const int slot = ui->List1->row(selected.constFirst()) + 1;
    DialSelected(this, ui->Label11->text(), ui->Label11->toolTip(), book_.Names(slot), desktop_,
                 DialerProgramPath());
}

template <class Dialog> void MainWindow::OpenDialog(QLabel* fromImage) {
    if (fromImage) {
        fromImage->setCursor(Qt::ArrowCursor);
    }
    {
        Dialog dialog(DialogContext{book_, places_, *this, help_}, this);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.exec();
    }
    if (fromImage) {
        SetPointer(fromImage, Pointer::Click);
    }
    RefreshMainState();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* image = qobject_cast<QLabel*>(watched);
        if (image == ui->Image1) {
            OpenDialog<touroku>(image);
        } else if (image == ui->Image3) {
            OpenDialog<Del>(image);
        } else if (image == ui->Image2) {
            OpenDialog<henkou>(image);
        } else if (image == ui->Image4) {
            OpenDialog<maxhenkou>(image);
        } else if (image == ui->Image5) {
            SaveCommand();
        } else if (image == ui->Image7) {
            close();
        } else if (image == ui->Image8) {
            help_.ShowHelpTopic(this, mainHelpTopic);
        } else if (image == ui->Image14) {
            DialCommand();
        } else {
            return QMainWindow::eventFilter(watched, event);
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (IsDirty() && MessageBox::AskYes(this, MainTexts::SaveTitle(), MainTexts::SaveOnExitText()) &&
        !SaveCommand()) {
        // The changes would be lost with the program: stay open so that the user can act.
        event->ignore();
        return;
    }
    RememberWindow(*this, places_, WindowSlot::Main);
    SaveSettings(places_, DialModeOn(), folder_);
    if (QWidget* viewer = help_.Window()) {
        viewer->close();
    }
    event->accept();
}

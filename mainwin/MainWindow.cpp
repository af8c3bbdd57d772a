/*
 * Builds the phone book's main window, loads the book and settings into it, and runs its commands
 * from menu items, clickable pictures and screen readers alike. The constructor only wires widgets
 * together. Form_Load must then succeed before the window has data, a place or its lock on the
 * book. A press on a picture goes through eventFilter to the menu action, which opens a dialog,
 * saves, dials, shows help or closes. Afterwards the widgets themselves hold the state: what is
 * enabled or visible tells IsDirty and DialModeOn their answers, so code that changes one widget
 * of a pair must change the other. Closing and the end of the session share Unload.
 */
#include "mainwin/MainWindow.h"

#include "ui_main.h"

#include "book/EntryRules.h"
#include "desktop/Desktop.h"
#include "desktop/WindowPlacing.h"
#include "dialing/DialSelected.h"
#include "dialogs/Del.h"
#include "dialogs/NameList.h"
#include "dialogs/Ver.h"
#include "dialogs/henkou.h"
#include "dialogs/maxhenkou.h"
#include "dialogs/touroku.h"
#include "help/HelpViewer.h"
#include "mainwin/StartupMessages.h"
#include "storage/AppFolder.h"
#include "storage/BookFile.h"
#include "storage/FileLock.h"
#include "storage/NumberText.h"
#include "storage/SafeFile.h"
#include "widgets/MessageBox.h"
#include "widgets/Pictures.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Pointers.h"
#include "widgets/ShownText.h"
#include "widgets/TextFit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// The command images are buttons to a screen reader: named by their tooltips, pressed as their
// menu items are. A disabled picture is the same button made unavailable; it is left out while
// its command image covers it.
const char* const commandProperty = "commandAction";
// Set on a disabled picture and holding the command image above it, while commandProperty is set
// on the command image and holds its action. A label carries one or the other, and that decides
// how the class below answers.
const char* const twinProperty = "commandImage";

// Keeps no state of its own: each answer is read from the label's properties and the action at the
// moment of asking, so it follows the menu item without being told of changes.
class CommandImageAccessible : public QAccessibleWidget {
public:
    explicit CommandImageAccessible(QWidget* image) : QAccessibleWidget(image, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return widget()->toolTip();
        }
        return t == QAccessible::Description ? QString() : QAccessibleWidget::text(t);
    }
    // For a command image, disabled mirrors the action. A disabled picture has no action, so it
    // reports disabled whatever happens, and turns invisible as long as its command image is not
    // hidden.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* command = Command(); !command || !command->isEnabled()) {
            state.disabled = true;
        }
        // Uses isHidden, the label's own flag, rather than isVisible, which would also be false
        // while the whole window is not shown.
        if (const auto* image = Covering(); image && !image->isHidden()) {
            state.invisible = true;
        }
        return state;
    }
    QStringList actionNames() const override {
        const QAction* command = Command();
        return command && command->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    // The enabled state is tested again because it may have changed since the screen reader asked
    // for the action names.
    void doAction(const QString& name) override {
        if (QAction* command = Command(); command && command->isEnabled() && name == pressAction()) {
            command->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const QAction* command = Command();
        if (!command || name != pressAction() || command->shortcut().isEmpty()) {
            return {};
        }
        return {command->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    // Null for a disabled picture, which has no commandProperty; callers must test it.
    QAction* Command() const {
        return qobject_cast<QAction*>(widget()->property(commandProperty).value<QObject*>());
    }
    const QWidget* Covering() const {
        return qobject_cast<QWidget*>(widget()->property(twinProperty).value<QObject*>());
    }
};

// Qt asks this factory about objects of many classes. Null passes an object on to Qt's own
// handling, so ordinary labels stay plain text. Qt caches the interface it gets for an object, so
// the properties must be set before a screen reader first asks about the label.
QAccessibleInterface* CommandImageFactory(const QString& className, QObject* object) {
    const bool marked =
        object && (object->property(commandProperty).isValid() || object->property(twinProperty).isValid());
    if (className == u"QLabel" && marked) {
        return new CommandImageAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// Without "(&X)" and any other "&" (a loop: a regular expression costs its compilation at every start).
QString WithoutAccessKey(const QString& caption) {
    QString plain;
    const qsizetype n = caption.size();
    for (qsizetype i = 0; i < n; ++i) {
        // With "List(&L)" the match starts at the bracket, key is 1 and the closing bracket is
        // found at i + 3. The index moves on by 3 and the loop's own step passes the bracket,
        // which leaves "List". The bounds are tested before each character is read, so a caption
        // that ends in "(&" is handled too.
        if (caption[i] == u'(' && i + 1 < n && caption[i + 1] == u'&' && i + 2 < n &&
            caption[i + 2] != u'\n') {
            // A key outside the basic plane takes two UTF-16 units, and the closing bracket is
            // then one place further on.
            const qsizetype key =
                caption[i + 2].isHighSurrogate() && i + 3 < n && caption[i + 3].isLowSurrogate() ? 2 : 1;
            if (i + 2 + key < n && caption[i + 2 + key] == u')') {
                i += 2 + key;
                continue;
            }
        }
        // Outside the bracketed form only the ampersand goes: "&File" becomes "File". A doubled
        // "&&" loses both.
        if (caption[i] != u'&') {
            plain += caption[i];
        }
    }
    return plain;
}

constexpr int mainHelpTopic = 10;
const QSize imageSize(20, 20);

QString StatusText(int count, int capacity) {
    return QStringLiteral("登録数：") + NumberText::SignedForm(count) + u'/' +
           NumberText::SignedForm(capacity);
}

// Whether the modal window keeps the user from the other one.
bool Blocks(const QWidget& modal, const QWidget& window) {
    // An application-modal window blocks every other window. Otherwise only the windows in its
    // chain of parents count as blocked, so a modal window belonging elsewhere gives false.
    if (modal.windowModality() == Qt::ApplicationModal) {
        return true;
    }
    for (const QWidget* owner = modal.parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner == &window) {
            return true;
        }
    }
    return false;
}

} // namespace

// Keeps references to the book, places, help and desktop, so these must outlive the window. No
// file is read here; the list stays empty and the command images with a greyed twin stay hidden
// until Form_Load and later events show them.
MainWindow::MainWindow(PhoneBook& book, WindowPlaces& places, HelpViewer& help, Desktop& desktop,
                       const QString& folder, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::MainWindow>()), book_(book), places_(places), help_(help), desktop_(desktop),
      folder_(folder), bookFile_(folder) {
    ui->setupUi(this);
    // Ties the window to its layout's size hint, so the user cannot resize it.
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
    // Each command image does what its menu item does; its disabled picture, if any, lies beneath.
    static const bool accessibleImages = (QAccessible::installFactory(CommandImageFactory), true);
    // The static initializer runs once in the process, so a second main window does not install
    // the factory again.
    Q_UNUSED(accessibleImages);
    const struct {
        QLabel* image;
        QAction* action;
        QLabel* disabled;
    } commands[] = {{ui->Image1, ui->mnuTouroku, ui->Image9}, {ui->Image3, ui->mnuDel, ui->Image10},
                    {ui->Image2, ui->mnuHenkou, ui->Image11}, {ui->Image4, ui->mnuMax, ui->Image13},
                    {ui->Image5, ui->mnuSave, ui->Image12},   {ui->Image7, ui->mnuExit, nullptr},
                    {ui->Image8, ui->mnuMhelp, nullptr},      {ui->Image14, ui->mnuSelectdial, ui->Image6}};
    for (const auto& command : commands) {
        imageActions_.emplace_back(command.image, command.action);
        SetPointer(command.image, Pointer::Click);
        // Stored as QObject* because the accessible class reads it back as exactly that type; a
        // variant holding QAction* would depend on a conversion.
        command.image->setProperty(commandProperty, QVariant::fromValue<QObject*>(command.action));
        if (command.disabled) {
            command.disabled->setProperty(twinProperty, QVariant::fromValue<QObject*>(command.image));
            disabledTwins_.emplace_back(command.image, command.disabled);
        }
        // From here on, the image's mouse, show and hide events pass through eventFilter first.
        command.image->installEventFilter(this);
    }
    ui->List1->setAccessibleName(QStringLiteral("登録リスト"));
    ui->menubar->setAccessibleName(QStringLiteral("メニュー"));
    for (QMenu* menu : {ui->mnuFile, ui->mnuList, ui->mnuDial, ui->help}) {
        menu->setAccessibleName(WithoutAccessKey(menu->title()));
    }
    for (QWidget* hint : std::initializer_list<QWidget*>{ui->Frame1, ui->Label9, ui->Image9, ui->Image10,
                                                         ui->Image11, ui->Image13, ui->Image12, ui->Image6}) {
        SetPointer(hint, Pointer::Hint);
    }
    SetPointer(ui->List1, Pointer::Select);
    // Not the frame's Hint pointer.
    ui->Label11->setCursor(Qt::ArrowCursor);
    KeepToolTipPlain(ui->Label11); // it carries the selected name
    // Captions and status are sized to their texts and must stop short of the list and the frame.
    for (QLabel* caption : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5, ui->Label7}) {
        NarrowToFit(caption, caption->text(), ui->List1->x() - caption->x());
        caption->adjustSize();
    }
    NarrowToFit(ui->Label8, ui->Label8->text(), ui->Frame1->x() - ui->Label8->x());
    ui->Label8->adjustSize();
    // Measured once with both numbers at mostEntries rather than with the live text, because
    // RefreshMainState changes the text later without fitting it again.
    NarrowToFit(ui->Label9, StatusText(mostEntries, mostEntries), ui->List1->x() - ui->Label9->x());
    NarrowToFit(ui->Label11, widestNumber);

    // A click on the highlighted name shows its number again after a dialog has cleared it.
    connect(ui->List1, &QListWidget::itemSelectionChanged, this, &MainWindow::List1_Click);
    // A click that moves the selection fires both signals, so List1_Click may run twice for one
    // click and must give the same result each time.
    connect(ui->List1, &QListWidget::clicked, this, &MainWindow::List1_Click);
    connect(ui->mnuTouroku, &QAction::triggered, this, &MainWindow::OpenDialog<touroku>);
    connect(ui->mnuDel, &QAction::triggered, this, &MainWindow::OpenDialog<Del>);
    connect(ui->mnuHenkou, &QAction::triggered, this, &MainWindow::OpenDialog<henkou>);
    connect(ui->mnuMax, &QAction::triggered, this, &MainWindow::OpenDialog<maxhenkou>);
    connect(ui->mnuVer, &QAction::triggered, this, &MainWindow::OpenDialog<Ver>);
    connect(ui->mnuSave, &QAction::triggered, this, &MainWindow::SaveCommand);
    connect(ui->mnuExit, &QAction::triggered, this, &MainWindow::close);
    connect(ui->mnuSelectdial, &QAction::triggered, this, &MainWindow::DialCommand);
    connect(ui->mnuNotdial, &QAction::triggered, this, &MainWindow::mnuNotdial_Click);
    connect(ui->mnuUsedial, &QAction::triggered, this, &MainWindow::mnuUsedial_Click);
    connect(ui->mnuMhelp, &QAction::triggered, this, [this] { help_.ShowHelpTopic(this, mainHelpTopic); });
    connect(ui->mnuHelp, &QAction::triggered, this, [this] { help_.ShowHelpContents(this); });
    // F1 asks for this window's help, as in the other programs of the desktop.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui->mnuMhelp,
            &QAction::trigger);
}

// Defined here, where Ui::MainWindow and FileLock are complete types, as the header only declares
// them and unique_ptr needs the full type to delete its object.
MainWindow::~MainWindow() = default;

// The steps depend on each other: lock, clean up, read the book, fill the list, read the settings,
// place the window. Each failure shows its message before returning false, so the caller need not
// report anything.
bool MainWindow::Form_Load() {
    const auto fail = [] {
        MessageBox::Inform(nullptr, MainTexts::FailureTitle(), MainTexts::FailureText(),
                           MessageBox::Icon::Critical);
        return false;
    };
    // Taken before the book is read, so that a sync cannot write it in between. Shared with other
    // windows on the same book; a sync of it holds the lock alone. Without a lock (a folder that
    // cannot be written) the book still opens.
    FileLock::Outcome locked;
    bookLock_ = FileLock::TakeBook(folder_ + bookFileName, FileLock::Mode::Shared, &locked);
    // Stays false until the last step. Any earlier return, including one added later, makes the
    // guard below give up the lock; a successful start keeps it in bookLock_.
    bool started = false;
    const auto unlock = qScopeGuard([&] {
        if (!started) {
            FileLock::Abandon(bookLock_);
        }
    });
    // Busy is the one lock outcome that stops the start.
    if (locked == FileLock::Outcome::Busy) {
        MessageBox::Inform(nullptr, QStringLiteral("同期中"),
                           QStringLiteral("データーファイル(pelnova210.dat)はアドレス帳と同期中です。"
                                          "同期が終わってから起動して下さい"),
                           MessageBox::Icon::Critical);
        return false;
    }
    // What a save killed half-way left beside the files (never one of the user's own).
    RemoveLeftoverTemporaries(folder_, {bookFileName, settingsFileName});
    const LoadResult loaded = bookFile_.Load(book_);
    // The welcome does not end the start; the outcome is still tested below.
    if (loaded.welcome) {
        MessageBox::Inform(nullptr, MainTexts::WelcomeTitle(), MainTexts::WelcomeText(),
                           MessageBox::Icon::None);
    }
    if (loaded.outcome == LoadOutcome::WrongHeader) {
        MessageBox::Inform(nullptr, MainTexts::WrongHeaderTitle(), MainTexts::WrongHeaderText(),
                           MessageBox::Icon::Critical);
        return false;
    }
    if (loaded.outcome == LoadOutcome::TooLarge) {
        MessageBox::Inform(nullptr, MainTexts::FailureTitle(), MainTexts::TooLargeText(),
                           MessageBox::Icon::Critical);
        return false;
    }
    if (loaded.outcome == LoadOutcome::Failed) {
        return fail();
    }
    RefillMainList();
    help_.SetHelpFile(folder_ + helpFileName);
    const std::optional<bool> dialMode = LoadSettings(places_, folder_);
    // An empty optional means the settings failed to load. A value of false is a valid setting,
    // dialing switched off, and is handled next.
    if (!dialMode) {
        return fail();
    }
    // Only the off state is set here. With dialing on, the two items keep the enabled states the
    // form gave them.
    if (!*dialMode) {
        ui->mnuNotdial->setEnabled(false);
        ui->mnuUsedial->setEnabled(true);
    }
    // Styles are applied and the size settled before placing, so that the placement works with the
    // window's final size.
    ensurePolished();
    adjustSize();
    if (!PlaceWindow(*this, places_.Corner(WindowSlot::Main))) {
        return fail();
    }
    RefreshMainState();
    started = true;
    return true;
}

// The image and the item must change together: the user sees the image, but IsDirty reads only the
// item. SaveCommand undoes both.
void MainWindow::MarkDirty() {
    ui->Image5->show();
    ui->mnuSave->setEnabled(true);
}

// A row is later turned back into a book slot by its position alone, so the list must be refilled
// whenever entries move, come or go.
void MainWindow::RefillMainList() {
    ListNames(*ui->List1, book_);
}

// Leaves the selection in the list as it is. The empty label then marks that no number is on
// display, which DialCommand and mnuUsedial_Click both test.
void MainWindow::ClearNumberDisplay() {
    ui->Label11->clear();
    ui->Label11->setAccessibleName(QString());
    ui->Image14->hide();
    ui->Label11->setToolTip(QString());
    ui->mnuSelectdial->setEnabled(false);
}

// Derives everything from the book's present counts, so it can be called at any time. With 3
// entries and a capacity of 10, the status ends in 3/10 and the tooltip gives 7 places left.
void MainWindow::RefreshMainState() {
    const int count = book_.Count();
    const int capacity = book_.Capacity();
    ui->Label9->setText(StatusText(count, capacity));
    ui->Label9->adjustSize();
    const bool room = !book_.IsFull();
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
    // Compared with mostEntries, not with the present capacity: a full book can still be given
    // more room as long as it holds fewer than mostEntries entries.
    const bool canGrow = count < mostEntries;
    ui->Image4->setVisible(canGrow);
    ui->mnuMax->setEnabled(canGrow);
}

bool MainWindow::IsDirty() const {
    return ui->mnuSave->isEnabled();
}
// The item that switches dialing off is enabled only while dialing is on, so its state is the
// mode. Unload writes this value to the settings.
bool MainWindow::DialModeOn() const {
    return ui->mnuNotdial->isEnabled();
}

void MainWindow::List1_Click() {
    const QList<QListWidgetItem*> selected = ui->List1->selectedItems();
    if (selected.isEmpty()) {
        ui->Label11->clear();
        ui->Label11->setAccessibleName(QString());
        return;
    }
    // Only the first selected row counts, here and in DialCommand, so the number shown and the
    // number dialed come from the same entry.
    const int slot = SlotOfRow(ui->List1->row(selected.constFirst()));
    const QString number = Shown(book_.Numbers(slot));
    QString tip = QStringLiteral("名前： ") + Shown(book_.Names(slot));
    // A number shown cut is read whole from the tooltip and by screen readers.
    if (!ShowFitted(ui->Label11, number)) {
        // ShowFitted returned false, so the tooltip gets a second line with the whole number below
        // the name.
        tip += u'\n' + number;
    }
    ui->Label11->setToolTip(tip);
    ui->Label11->setAccessibleName(number);
    // With dialing off nothing needs hiding, because mnuNotdial_Click has already hidden the image
    // and disabled the item.
    if (DialModeOn()) {
        ui->Image14->show();
        ui->mnuSelectdial->setEnabled(true);
    }
}

// The number stays on display; only the means to dial it go, and mnuUsedial_Click brings them
// back.
void MainWindow::mnuNotdial_Click() {
    ui->mnuNotdial->setEnabled(false);
    ui->mnuUsedial->setEnabled(true);
    ui->mnuSelectdial->setEnabled(false);
    ui->Image14->hide();
}

void MainWindow::mnuUsedial_Click() {
    ui->mnuNotdial->setEnabled(true);
    ui->mnuUsedial->setEnabled(false);
    // Switching dialing on offers the dial command only if a number is already on display;
    // otherwise List1_Click offers it at the next selection.
    if (!ui->Label11->text().isEmpty()) {
        ui->mnuSelectdial->setEnabled(true);
        ui->Image14->show();
    }
}

// Tries a checked save first and overwrites only after the user has agreed. Every false return
// leaves the save image and item as they were, so the book still counts as unsaved and Unload can
// stop the closing.
bool MainWindow::SaveCommand() {
    SaveOutcome saved = bookFile_.Save(book_);
    // Yes, the default, keeps what is on disk; the changes here stay unsaved.
    if (saved == SaveOutcome::ChangedOnDisk || saved == SaveOutcome::Unreadable) {
        const QString question = saved == SaveOutcome::ChangedOnDisk ? MainTexts::ChangedOnDiskText()
                                                                     : MainTexts::UnreadableOnDiskText();
        if (MessageBox::AskYes(this, MainTexts::SaveTitle(), question)) {
            return false;
        }
        // The second result replaces the first and goes through the same test below, so an
        // overwrite that fails is reported like any other failed save.
        saved = bookFile_.Save(book_, OpenBook::Check::Overwrite);
    }
    if (saved != SaveOutcome::Saved) {
        // The book on disk is the old one: keep the changes marked unsaved.
        MessageBox::Inform(this, MainTexts::SaveFailedTitle(),
                           saved == SaveOutcome::ReadOnlyFile ? MainTexts::SaveReadOnlyText()
                                                              : MainTexts::SaveFailedText(),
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
    // The two conditions differ: after ClearNumberDisplay a row can still be selected while no
    // number is shown, and then nothing is dialed.
    if (selected.isEmpty() || ui->Label11->text().isEmpty()) {
        return;
    }
    // The display may show the number cut: the entry has it whole.
    const int slot = SlotOfRow(ui->List1->row(selected.constFirst()));
    DialSelected(this, book_.Numbers(slot), book_.Names(slot), desktop_, DialerProgramPath());
}

// Takes clickedImage_ and clears it at once, so that another command run while the dialog is open
// does not mistake itself for one started from this image. It is null when the command came from
// the menu.
template <class Dialog> void MainWindow::OpenDialog() {
    QLabel* const fromImage = std::exchange(clickedImage_, nullptr);
    if (fromImage) {
        fromImage->setCursor(Qt::ArrowCursor);
    }
    {
        // The inner block destroys the dialog before the pointer is restored and the main window
        // refreshed. The dialog gets this window both as its parent and as the MainOps it calls
        // back.
        Dialog dialog(DialogContext{book_, places_, *this, help_}, this);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.exec();
    }
    if (fromImage) {
        SetPointer(fromImage, Pointer::Click);
    }
    // Done however the dialog ended, as its result is not looked at. The list and the unsaved mark
    // are not touched here; they change through RefillMainList and MarkDirty.
    RefreshMainState();
}

// Show and hide events are only observed and still go on to the base class. Left presses and
// releases on a command image are consumed; everything else passes through.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        // A screen reader sees the disabled picture appear or go as its command image goes or comes.
        for (const auto& [image, twin] : disabledTwins_) {
            // The change is announced on the twin, not on the watched image: when Image1 hides,
            // the event goes out for Image9. Only the changed flag is sent, and the listener reads
            // the new value from state().
            if (image == watched) {
                QAccessible::State changed;
                changed.invisible = true;
                QAccessibleStateChangeEvent change(twin, changed);
                QAccessible::updateAccessibility(&change);
            }
        }
    }
    const auto command = std::find_if(imageActions_.begin(), imageActions_.end(),
                                      [watched](const auto& pair) { return pair.first == watched; });
    // A double click arrives as press, release, double-click, release. The double-click event is
    // not a press here, so the second release finds no pressed image and the command runs once.
    const bool left =
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (command == imageActions_.end() || !left) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto [image, action] = *command;
    if (event->type() == QEvent::MouseButtonPress) {
        pressedImage_ = image;
        return true;
    }
    // A click counts only when the button comes up over the image it went down on.
    const bool over = image->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // hence the test of the position. The exchange forgets the press in either case, so pressing,
    // dragging off and letting go runs nothing and leaves nothing behind.
    if (std::exchange(pressedImage_, nullptr) == image && over) {
        // Set only while trigger() runs, since the slots are called directly within it. OpenDialog
        // takes the value; for commands that do not, such as saving, it is cleared afterwards.
        clickedImage_ = image;
        action->trigger();
        clickedImage_ = nullptr;
    }
    return true;
}

// The tests run left to right, so SaveCommand is called only if asking is allowed, there are
// changes and the user answers yes. Answering no goes on without saving. A yes followed by a
// failed or declined save returns false before the settings are written.
bool MainWindow::Unload(bool mayAsk) {
    // Without leave to ask (a session manager may withhold it), nothing is saved unasked.
    if (mayAsk && IsDirty() &&
        MessageBox::AskYes(this, MainTexts::SaveTitle(), MainTexts::SaveOnExitText()) && !SaveCommand()) {
        return false;
    }
    places_.SetCorner(WindowSlot::Main, TopLeftTwips(*this));
    SaveSettings(places_, DialModeOn(), folder_);
    return true;
}

// Does not close the window or the help viewer, so the program can carry on if the session does
// not end after all.
bool MainWindow::CommitData(bool mayAsk) {
    return Unload(mayAsk);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) {
        return;
    }
    // Some X11 window managers hand the keyboard to a window under a modal one when it is
    // clicked; Qt then drops every key. Give it back to the topmost modal window, as Windows does.
    QWidget* modal = QApplication::activeModalWidget();
    // Without the Blocks test, a modal window that does not concern this one would take the
    // keyboard from it.
    if (!modal || modal == this || !Blocks(*modal, *this)) {
        return;
    }
    // Waits for the event loop so that the present activation finishes first. With modal as the
    // context object, the call is dropped if that window is destroyed meanwhile; the test inside
    // covers one that was hidden or has another modal window above it by then.
    QTimer::singleShot(0, modal, [modal] {
        if (modal->isVisible() && QApplication::activeModalWidget() == modal) {
            modal->raise();
            modal->activateWindow();
        }
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!Unload(true)) {
        // The changes would be lost with the program: stay open so that the user can act.
        event->ignore();
        return;
    }
    // The viewer has no parent, so it does not close along with this window and must be closed
    // here. It is null if help was not opened.
    if (QWidget* viewer = help_.Window()) {
        viewer->close();
    }
    event->accept();
}

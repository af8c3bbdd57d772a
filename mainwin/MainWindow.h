#pragma once

#include "dialogs/DialogContext.h"
#include "dialogs/MainOps.h"
#include "storage/BookFile.h"

#include <QMainWindow>
#include <memory>
#include <utility>
#include <vector>

class Desktop;
class FileLock;
class QAction;
class QLabel;

namespace Ui {
class MainWindow;
}

// The program's start-up window and hub: the list of names, the selected entry's number, the
// fill status and every command. The unsaved-changes state lives in the save image's visibility
// and the save item's enabled state; the dial mode in the enabled states of the two dial-mode
// items.
class MainWindow : public QMainWindow, public MainOps {
    Q_OBJECT
public:
    // folder: where the book, the settings and the help file live (ends in a separator).
    MainWindow(PhoneBook& book, WindowPlaces& places, HelpViewer& help, Desktop& desktop,
               const QString& folder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up: book, list, help file, settings, place. False when it failed; the user has
    // then been told, and the program ends without showing the window or writing any file.
    bool Form_Load();

    void MarkDirty() override;
    void RefillMainList() override;
    void ClearNumberDisplay() override;
    void RefreshMainState();

    bool IsDirty() const;
    bool DialModeOn() const;

    // The end of the desktop session: what closing does (the save question when mayAsk, then the
    // settings), with the window left open. False when the session should not end, the changes
    // not having been saved although the user asked for it.
    bool CommitData(bool mayAsk);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void List1_Click();
    void mnuNotdial_Click();
    void mnuUsedial_Click();
    // Saves the book; true when the file was written. When another program has written the
    // file, or it cannot be read, the user chooses whether to keep it.
    bool SaveCommand();
    // The closing's question (when mayAsk) and files; false when the changes the user chose to
    // save were not.
    bool Unload(bool mayAsk);
    void DialCommand();
    // Opens a dialog modally to this window; the image it was opened from, if any, shows the
    // normal pointer meanwhile.
    template <class Dialog> void OpenDialog();

    std::unique_ptr<Ui::MainWindow> ui;
    PhoneBook& book_;
    WindowPlaces& places_;
    HelpViewer& help_;
    Desktop& desktop_;
    QString folder_;
    OpenBook bookFile_;
    std::unique_ptr<FileLock> bookLock_; // keeps a sync from writing the book while it is open
    // Each command image and the menu item it stands for.
    std::vector<std::pair<QLabel*, QAction*>> imageActions_;
    // Each command image that covers a disabled picture, and that picture.
    std::vector<std::pair<QLabel*, QLabel*>> disabledTwins_;
    QLabel* pressedImage_ = nullptr;
    // The image whose click is running its command.
    QLabel* clickedImage_ = nullptr;
};

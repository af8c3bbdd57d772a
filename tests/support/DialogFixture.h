#pragma once

// What the dialog tests share: the objects a dialog is handed, with a main window that counts
// what it is asked, a book builder, and helpers that find and read the dialogs' controls.
#include "book/PhoneBook.h"
#include "dialogs/DialogContext.h"
#include "dialogs/MainOps.h"
#include "help/HelpViewer.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <vector>

inline const QColor black(0, 0, 0);
inline const QColor red(255, 0, 0);

// Stands in for the main window and counts each operation asked of it.
struct CountingMain : MainOps {
    int dirty = 0;
    int refills = 0;
    int clears = 0;
    // Runs after a clear has been counted, to look at the state at that moment.
    std::function<void()> onClear;

    void MarkDirty() override { ++dirty; }
    void RefillMainList() override { ++refills; }
    void ClearNumberDisplay() override {
        ++clears;
        if (onClear) {
            onClear();
        }
    }
};

struct TestEntry {
    QString name, reading, number;
};

// A book of capacity slots holding the entries in slots 1, 2, … as given (not sorted again).
inline void FillBook(PhoneBook& book, int capacity, const std::vector<TestEntry>& entries) {
    book.SetWhole(int16_t(capacity), int16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        book.SetEntry(int(i + 1), entries[i].name, entries[i].reading, entries[i].number);
    }
}

// The program-wide objects a dialog is handed; an empty book of no slots unless filled.
struct DialogWorld {
    PhoneBook book;
    WindowPlaces places;
    CountingMain main;
    HelpViewer help;
    DialogContext ctx{book, places, main, help};

    DialogWorld() = default;
    DialogWorld(int capacity, const std::vector<TestEntry>& entries) { FillBook(book, capacity, entries); }
    // ctx refers to the members.
    DialogWorld(const DialogWorld&) = delete;
    DialogWorld& operator=(const DialogWorld&) = delete;
};

// Opens a dialog without an owner, shown and active, as the main window does; null when it never
// becomes active.
template <class Dialog> std::unique_ptr<Dialog> OpenActive(const DialogContext& ctx) {
    auto dlg = std::make_unique<Dialog>(ctx, nullptr);
    dlg->show();
    dlg->activateWindow();
    if (!QTest::qWaitForWindowActive(dlg.get())) {
        return nullptr;
    }
    return dlg;
}

// A dialog opened over a stand-in main window; dlg is null until open().
template <class Dialog> struct OwnedDialog : DialogWorld {
    QWidget owner;
    std::unique_ptr<Dialog> dlg;

    OwnedDialog() { owner.resize(400, 300); }
    OwnedDialog(int capacity, const std::vector<TestEntry>& entries) : DialogWorld(capacity, entries) {
        owner.resize(400, 300);
    }
    // A new dialog each time; true once it is the active window.
    bool open() {
        dlg = std::make_unique<Dialog>(ctx, &owner);
        dlg->show();
        return QTest::qWaitForWindowActive(dlg.get());
    }
    QPushButton* button(const char* name) const { return dlg->template findChild<QPushButton*>(name); }
};

template <typename T = QWidget> T* child(QWidget* dlg, const char* name) {
    return dlg->findChild<T*>(QString::fromLatin1(name));
}

inline QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// The names among these that the focus chain passes through, in order, from first round to first.
inline QStringList focusChain(QWidget* first, const QStringList& among) {
    QStringList chain;
    QWidget* w = first;
    do {
        if (among.contains(w->objectName())) {
            chain << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != first && chain.size() < 20);
    return chain;
}

inline QColor textColour(const QLineEdit* field) {
    return field->palette().color(QPalette::Active, QPalette::Text);
}

// "name/reading/number" of one slot.
inline QString entry(const PhoneBook& book, int slot) {
    return book.Names(slot) + u'/' + book.Readings(slot) + u'/' + book.Numbers(slot);
}

// Every entry of slots 1..Count, as entry() writes it.
inline QStringList entries(const PhoneBook& book) {
    QStringList out;
    for (int slot = 1; slot <= book.Count(); ++slot) {
        out << entry(book, slot);
    }
    return out;
}

// The page a viewer shows for a help request, whatever the help file holds.
inline QString shownPage(const HelpViewer& viewer) {
    auto* text = viewer.Window() ? viewer.Window()->findChild<QTextBrowser*>("helpText") : nullptr;
    return text ? text->toPlainText() : QString();
}

// The same pointer: the same shape, and for the program's own pointers the same picture and hot
// spot (every custom pointer has the one shape Qt::BitmapCursor).
inline bool sameCursor(const QCursor& a, const QCursor& b) {
    if (a.shape() != b.shape()) {
        return false;
    }
    return a.shape() != Qt::BitmapCursor ||
           (a.pixmap().toImage() == b.pixmap().toImage() && a.hotSpot() == b.hotSpot());
}

// The columns of a form table: one control by name, its geometry (twips / 15), caption and tooltip.
inline void FormColumns() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
}

// Checks a dialog against the current row of a FormColumns table, and its title and fixed size
// without minimise or maximise buttons.
inline void CheckForm(const QWidget& dlg, const QString& title, QSize size) {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    QCOMPARE(dlg.windowTitle(), title);
    QCOMPARE(dlg.size(), size);
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    auto* control = dlg.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->toolTip(), tooltip);
}

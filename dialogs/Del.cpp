#include "dialogs/Del.h"
#include "ui_Del.h"

#include "book/PhoneBook.h"
#include "dialogs/MainOps.h"
#include "dialogs/NameList.h"
#include "widgets/ListBox.h"
#include "widgets/MessageBox.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Pointers.h"
#include "widgets/ShownText.h"
#include "widgets/TextFit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>

namespace {
constexpr DialogTraits traits{.slot = WindowSlot::Del, .refillsMainList = true, .helpTopic = 12};
} // namespace

Del::Del(const DialogContext& ctx, QWidget* parent)
    : DialogBase(ctx, traits, parent), ui(std::make_unique<Ui::Del>()) {
    ui->setupUi(this);
    PrepareWindow(size());
    NarrowToFit(ui->Label2, widestNumber);
    KeepToolTipPlain(ui->Label2); // it carries the number as the book holds it
    ui->Label2->setAccessibleName(ui->Label1->text().trimmed());
    NarrowToFit(ui->Label3, QStringLiteral("1000つの項目を選択"));

    KeepTicksVisible(*ui->List1);

    // The dialog itself swallows Enter, so the list has to see it first.
    ui->List1->installEventFilter(this);
    ui->List1->viewport()->installEventFilter(this);

    connect(ui->List1, &QListWidget::currentRowChanged, this, &Del::List1_Click);
    connect(ui->List1, &QListWidget::itemChanged, this, &Del::List1_ItemCheck);
    OpenForm(&Del::Command1_Click);
}

Del::~Del() = default;

void Del::Form_Load() {
    // No current item until the user clicks or moves to one, so Enter cannot tick a name the user
    // never chose.
    ListNames(*ui->List1, ctx_.book, Ticks::Yes);
    PlaceAt();
}

void Del::List1_ItemCheck(QListWidgetItem* item) {
    // The list reports each tick and untick once (setting a tick it already has reports nothing),
    // so the count follows it without reading back all the items on every change.
    ticks_ += item->checkState() == Qt::Checked ? 1 : -1;
    List1_Click();
}

void Del::List1_Click() {
    const int p = ui->List1->currentRow();
    const QString number = p >= 0 ? Shown(ctx_.book.Numbers(SlotOfRow(p))) : QString();
    // A number shown cut is read whole from the tooltip and by screen readers.
    const bool whole = ShowFitted(ui->Label2, number);
    ui->Label2->setToolTip(whole ? QString() : number);
    if (whole) {
        ui->Label2->unsetCursor();
    } else {
        SetPointer(ui->Label2, Pointer::Hint);
    }
    ui->Label2->setAccessibleName(number.isEmpty() ? ui->Label1->text().trimmed() : number);
    const int n = ticks_;
    ui->Command1->setEnabled(n > 0);
    ui->Label3->setText(n > 0 ? QString::number(n) + QStringLiteral("つの項目を選択")
                              : QStringLiteral("選択項目無し"));
}

// Enter ticks or unticks the current name.
void Del::List1_KeyPress() {
    if (QListWidgetItem* item = ui->List1->currentItem()) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

bool Del::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == ui->List1 &&
        IsEnterKey(static_cast<QKeyEvent*>(event))) {
        List1_KeyPress();
        return true;
    }
    // A press on a check box ticks the item without making it current; the user expects the
    // number of the name just ticked.
    if (event->type() == QEvent::MouseButtonPress && watched == ui->List1->viewport()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            if (QListWidgetItem* item = ui->List1->itemAt(press->position().toPoint())) {
                ui->List1->setCurrentItem(item);
            }
        }
    }
    return DialogBase::eventFilter(watched, event);
}

void Del::Command1_Click() {
    std::vector<bool> checked(size_t(ui->List1->count()));
    int n = 0;
    for (size_t q = 0; q < checked.size(); ++q) {
        checked[q] = ui->List1->item(int(q))->checkState() == Qt::Checked;
        n += checked[q] ? 1 : 0;
    }
    if (!MessageBox::AskYes(this, QStringLiteral("削除の確認"),
                            QString::number(n) + QStringLiteral("つの選択項目を削除しますか"))) {
        return;
    }
    ctx_.book.DeleteChecked(checked);
    ctx_.main.MarkDirty();
    accept();
}

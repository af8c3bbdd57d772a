#include "dialogs/maxhenkou.h"
#include "ui_maxhenkou.h"

#include "book/EntryRules.h"
#include "book/PhoneBook.h"
#include "dialogs/MainOps.h"
#include "widgets/MessageBox.h"
#include "widgets/Pointers.h"
#include "widgets/TextFit.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>

namespace {
constexpr DialogTraits traits{.slot = WindowSlot::Maxhenkou, .refillsMainList = false, .helpTopic = 14};
} // namespace

maxhenkou::maxhenkou(const DialogContext& ctx, QWidget* parent)
    : DialogBase(ctx, traits, parent), ui(std::make_unique<Ui::maxhenkou>()) {
    ui->setupUi(this);
    PrepareWindow(size());

    SetPointer(ui->HScroll1, Pointer::LeftRight);
    // Its frame's caption names the control, not what it sets.
    ui->HScroll1->setAccessibleName(QStringLiteral("最大登録数"));
    const QString widest = QString::number(mostEntries);
    NarrowToFit(ui->Label1, QStringLiteral("変更前： ") + widest);
    for (QLabel* value : {ui->Label4, ui->Label6}) {
        NarrowToFit(value, widest);
    }

    ui->HScroll1->installEventFilter(this);

    // Without tracking, dragging the thumb only reports its position; the value, and with it the
    // change routine, follows when the thumb is let go.
    connect(ui->HScroll1, &QScrollBar::sliderMoved, this, &maxhenkou::HScroll1_Scroll);
    connect(ui->HScroll1, &QScrollBar::valueChanged, this, &maxhenkou::HScroll1_Change);
    OpenForm(&maxhenkou::Command1_Click);
}

maxhenkou::~maxhenkou() = default;

void maxhenkou::Form_Load() {
    const int capacity = ctx_.book.Capacity();
    ui->Label1->setText(QStringLiteral("変更前： ") + QString::number(capacity));

    // Fewer slots than entries can never be offered, and never fewer than one.
    const int m = std::max<int>(ctx_.book.Count(), 1);
    ui->Label6->setText(QString::number(m));
    {
        // The scroll bar keeps its value within its range: a capacity from a hand-edited book
        // outside m..1000 starts at the nearest end, and the change is then offered at once.
        const QSignalBlocker quiet(ui->HScroll1);
        ui->HScroll1->setMinimum(m);
        ui->HScroll1->setValue(capacity);
    }
    // Once, whether or not the value moved.
    HScroll1_Change();
    PlaceAt();
}

bool maxhenkou::eventFilter(QObject* watched, QEvent* event) {
    // Qt's scroll bar turns the arrow keys round (its inverted controls apply to them too); here
    // Right and Down raise the value and Left and Up lower it, as Page Down and Page Up do.
    if (event->type() == QEvent::KeyPress && watched == ui->HScroll1) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
                ui->HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return true;
            case Qt::Key_Left:
            case Qt::Key_Up:
                ui->HScroll1->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return true;
            default:
                break;
            }
        }
    }
    return DialogBase::eventFilter(watched, event);
}

void maxhenkou::HScroll1_Scroll(int position) {
    ui->Label4->setText(QString::number(position));
}

void maxhenkou::HScroll1_Change() {
    const int value = ui->HScroll1->value();
    ui->Label4->setText(QString::number(value));
    ui->Command1->setEnabled(value != ctx_.book.Capacity());
}

void maxhenkou::Command1_Click() {
    const int v = ui->HScroll1->value();
    ctx_.book.Resize(v);
    MessageBox::Inform(this, QStringLiteral("最大登録数変更の確認"),
                       QStringLiteral("最大登録数を") + QString::number(v) +
                           QStringLiteral("に変更しました"));
    ctx_.main.MarkDirty();
    accept();
}

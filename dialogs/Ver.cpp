#include "dialogs/Ver.h"

#include "ui_Ver.h"
#include "widgets/Pictures.h"
#include "widgets/Pointers.h"
#include "widgets/TextFit.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>

namespace {
constexpr DialogTraits traits{.slot = WindowSlot::Ver, .refillsMainList = false, .helpTopic = 0};

// The counter is kept as text in the first timer's tag.
const char* const tagProperty = "Tag";
constexpr double step = 0.14;
const QString lastCount = QStringLiteral("2.24");
constexpr QSize iconSize(32, 32);
constexpr QSize drawnSize(181, 116);

// The width the title bar needs to show the whole title: its text, bold as most title bars draw
// it, beside the icon and up to three buttons, each taken as wide as the bar is high. Windows
// tells its caption font; under X11 the window manager's is unknown, and the desktop's default
// font (fontconfig's), larger than most title bars', stands in for it.
int TitleBarWidth(const QWidget& window) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int bar = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                             QFontMetrics(font).height());
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 4 * bar;
}

// The drawn box is too narrow for its title: it widens, its contents kept together in the middle.
void WidenForTitle(QDialog& box) {
    const int width = TitleBarWidth(box);
    if (width <= drawnSize.width()) {
        return;
    }
    auto* contents = new QWidget(&box);
    contents->setObjectName(QStringLiteral("contents"));
    for (QWidget* child : box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != contents) {
            const bool hidden = child->isHidden();
            child->setParent(contents);
            child->setHidden(hidden);
        }
    }
    contents->setGeometry((width - drawnSize.width()) / 2, 0, drawnSize.width(), drawnSize.height());
    box.setFixedSize(width, drawnSize.height());
}

} // namespace

Ver::Ver(const DialogContext& ctx, QWidget* parent)
    : DialogBase(ctx, traits, parent), ui(std::make_unique<Ui::Ver>()) {
    ui->setupUi(this);
    PrepareWindow(drawnSize);
    setWindowIcon(PictureIcon(QStringLiteral("blink1")));

    // Designer keeps whole points only.
    for (QLabel* label : {ui->Label1, ui->Label2}) {
        QFont font = label->font();
        font.setPointSizeF(9.75);
        label->setFont(font);
    }
    for (QLabel* label : {ui->Label1, ui->Label3, ui->Label4}) {
        NarrowToFit(label, label->text());
    }

    ui->Image1->setPixmap(Picture(QStringLiteral("pelnova"), iconSize));
    ui->Image3->setPixmap(Picture(QStringLiteral("blink1"), iconSize));
    ui->Image4->setPixmap(Picture(QStringLiteral("blink2"), iconSize));
    ui->Image1->setAccessibleName(QStringLiteral("ＰＥＬＮＯＶＡのアイコン"));
    for (QLabel* picture : {ui->Image2, ui->Image3, ui->Image4}) {
        picture->setAccessibleName(QStringLiteral("まばたきするロボット"));
    }

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(10);
    timer1_->setProperty(tagProperty, QString());
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setInterval(500);

    connect(timer1_, &QTimer::timeout, this, &Ver::Timer1_Timer);
    connect(timer2_, &QTimer::timeout, this, &Ver::Timer2_Timer);
    connect(ui->Command1, &QPushButton::clicked, this, &Ver::Command1_Click);

    WidenForTitle(*this);
    ui->Command1->setFocus();
    PlaceAt();
    timer1_->start();
}

// Defined here because the unique_ptr needs the complete Ui::Ver to delete it, and the header only
// declares that class.
Ver::~Ver() = default;

// The first tick finds an empty tag and shows 0.00, leaving 0.14 for the next one. The sixteenth
// shows 2.10, stores 2.24 and hands over to the second timer.
void Ver::Timer1_Timer() {
    QString count = timer1_->property(tagProperty).toString();
    if (count.isEmpty()) {
        count = QStringLiteral("0");
    }
    const double value = count.toDouble();
    ui->Label2->setText(QString::number(value, 'f', 2));
    // Going through 15 significant digits drops the error of each addition (0.7, not 0.7000000000000001).
    count = QString::number(value + step, 'g', 15);
    timer1_->setProperty(tagProperty, count);
    if (count == lastCount) {
        timer1_->stop();
        timer2_->start();
        ui->Image2->setToolTip(QStringLiteral("ＶＥＮＴＩＱはいつもあなたのそばにいます"));
        SetPointer(ui->Image2, Pointer::Hint);
    }
}

// Copies of a pixmap share its cacheKey, so the key tells which picture Image2 holds now. Anything
// other than the first picture, including none at all, is followed by the first.
void Ver::Timer2_Timer() {
    const QPixmap shown = ui->Image2->pixmap();
    const QPixmap first = ui->Image3->pixmap();
    const bool showsFirst = !shown.isNull() && shown.cacheKey() == first.cacheKey();
    ui->Image2->setPixmap(showsFirst ? ui->Image4->pixmap() : first);
}

void Ver::Command1_Click() {
    accept();
}

// Both timers are stopped because the dialog can close during the count as well as during the
// blinking.
void Ver::Form_Unload() {
    timer1_->stop();
    timer2_->stop();
    DialogBase::Form_Unload();
}

void Ver::keyPressEvent(QKeyEvent* event) {
    // Esc does not close this box; only its button and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    DialogBase::keyPressEvent(event);
}

#include "apps/pelnova-dialer/DialerWindow.h"

#include "desktop/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QUrl>

namespace {

// Qt's buttons answer their access key with an animated click that fires a tenth of a second
// later, by which time the keys typed after Alt+D have already arrived. Dial at once instead,
// as the accessory's button does.
class DialButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut && isEnabled()) {
            setFocus(Qt::ShortcutFocusReason);
            click();
            return true;
        }
        return QPushButton::event(e);
    }
};

} // namespace

QString TelUri(const QString& number) {
    // Beside the unreserved characters (letters, digits, "-", ".", "_", "~").
    return QStringLiteral("tel:") + QString::fromLatin1(QUrl::toPercentEncoding(number, "*+()"));
}

DialerWindow::DialerWindow(const QString& reportPath, bool handOff, QWidget* parent)
    : QWidget(parent), reportPath_(reportPath), handOff_(handOff) {
    setWindowTitle(DialerWindowTitle());

    auto* numberLabel = new QLabel(QStringLiteral("番号(&N)"), this);
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("number"));
    numberLabel->setBuddy(number_);

    dial_ = new DialButton(QStringLiteral("ダイヤル(&D)"), this);
    dial_->setObjectName(QStringLiteral("dial"));

    auto* nameLabel = new QLabel(QStringLiteral("相手の名前 (Alt+Shift+N)"), this);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    nameLabel->setBuddy(name_);

    status_ = new QLabel(QStringLiteral("番号を入力してダイヤルしてください"), this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText); // it shows the number
    calls_ = new QListWidget(this);
    calls_->setObjectName(QStringLiteral("calls"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(numberLabel, 0, 0);
    grid->addWidget(number_, 0, 1);
    grid->addWidget(dial_, 0, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(name_, 1, 1, 1, 2);
    grid->addWidget(status_, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("通話履歴"), this), 3, 0, 1, 3);
    grid->addWidget(calls_, 4, 0, 1, 3);
    resize(420, 260);

    // Alt+N (the label's access key) and Alt+Shift+N are different chords to Qt; the name field
    // answers only to the one with Shift.
    auto* toName = new QShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_N), this);
    connect(toName, &QShortcut::activated, name_, [this] { TakeField(name_); });
    numberLabel->installEventFilter(this);

    connect(dial_, &QPushButton::clicked, this, &DialerWindow::Dial_Click);
    connect(number_, &QLineEdit::textChanged, this, &DialerWindow::WriteReport);
    connect(name_, &QLineEdit::textChanged, this, &DialerWindow::Name_Change);
    WriteReport();
}

DialerWindow::~DialerWindow() = default;

// An access key to a text field selects its whole text, also when the field has the focus
// already: the number typed next replaces the old one instead of joining it.
void DialerWindow::TakeField(QLineEdit* field) {
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

bool DialerWindow::eventFilter(QObject* watched, QEvent* event) {
    // The number's label answers Alt+N in its place.
    if (auto* label = qobject_cast<QLabel*>(watched);
        label && label->buddy() == number_ && event->type() == QEvent::Shortcut) {
        TakeField(number_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DialerWindow::Dial_Click() {
    const QString number = number_->text().trimmed();
    if (number.isEmpty()) {
        status_->setText(QStringLiteral("番号が入力されていません"));
        return;
    }
    callLog_.emplace_back(number, QString());
    calls_->addItem(number);
    calls_->setCurrentRow(calls_->count() - 1);
    name_->clear(); // the new call has no name yet
    bool handedOff = true;
    if (handOff_) {
        handedOff = QDesktopServices::openUrl(QUrl::fromEncoded(TelUri(number).toLatin1(), QUrl::StrictMode));
    }
    status_->setText(handedOff ? QStringLiteral("%1 に発信しました").arg(number)
                               : QStringLiteral("%1 を電話アプリに渡せませんでした").arg(number));
    WriteReport();
}

// The name belongs to the call just started.
void DialerWindow::Name_Change() {
    if (!callLog_.empty()) {
        callLog_.back().second = name_->text();
        calls_->item(calls_->count() - 1)
            ->setText(callLog_.back().first + QStringLiteral("　") + name_->text());
    }
    WriteReport();
}

QString DialerWindow::ReportText() const {
    QString text = QStringLiteral("pid=") + QString::number(QCoreApplication::applicationPid()) + u'\n';
    text += QStringLiteral("number=") + number_->text() + u'\n';
    text += QStringLiteral("name=") + name_->text() + u'\n';
    for (const auto& [number, name] : callLog_) {
        text += QStringLiteral("call=") + number + u'\t' + name + u'\n';
    }
    return text;
}

void DialerWindow::WriteReport() const {
    if (reportPath_.isEmpty()) {
        return;
    }
    // Replaced whole, so that a reader never sees half a report.
    QSaveFile file(reportPath_);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(ReportText().toUtf8());
        file.commit();
    }
}

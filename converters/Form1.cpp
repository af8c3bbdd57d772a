#include "converters/Form1.h"

#include "ui_Form1.h"

#include "desktop/WindowPlacing.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/TextFit.h"

#include <QDir>

Form1::Form1(const ConverterTexts& texts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::Form1>()), texts_(texts) {
    ui->setupUi(this);
    setFixedSize(size());
    ui->Label1->setText(texts_.label1.toString());
    ui->Label4->setText(texts_.label4.toString());
    ui->Label3->resize(ui->Label3->width(), texts_.label3Height);
    for (QPushButton* button : {ui->Command1, ui->Command2}) {
        NarrowToFit(button, button->text());
    }

    connect(ui->Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
}

Form1::~Form1() = default;

// Centred once; a window that has been moved keeps its place. The frame that a window manager
// puts around the window is known only once it is on the screen, so the window is centred again
// then, frame and all.
void Form1::showEvent(QShowEvent* event) {
    if (texts_.centredOnScreen && !testAttribute(Qt::WA_Moved)) {
        CentreOverParentWithFrame(*this);
    }
    QWidget::showEvent(event);
}

void Form1::Command1_Click() {
    const std::optional<QString> chosen =
        FileDialog::Open(this, texts_.openTitle.toString(), texts_.openFilter.toString());
    if (!chosen) {
        return;
    }
    inputPath_ = *chosen;
    ui->Label3->setText(QDir::toNativeSeparators(inputPath_));
    ui->Command2->setEnabled(true);
}

void Form1::Command2_Click() {
    const std::optional<QString> output = FileDialog::Save(
        this, texts_.saveTitle.toString(), texts_.saveFilter.toString(), texts_.saveName.toString());
    if (!output) {
        return;
    }
    // A failed conversion says nothing: the user may simply choose again.
    if (!ConvertFile(inputPath_, *output, texts_.convert)) {
        return;
    }
    MessageBox::Inform(this, QStringLiteral("変換完了の確認"), QStringLiteral("変換が終わりました"));
    close();
}

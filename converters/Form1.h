#pragma once

#include "converters/ConverterTexts.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class Form1;
}

// The one window of either converter: choose the old book file, then convert it into a file the
// next version reads. A successful conversion closes the window, which ends the program.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(const ConverterTexts& texts, QWidget* parent = nullptr);
    ~Form1() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Command1_Click();
    void Command2_Click();

    std::unique_ptr<Ui::Form1> ui;
    ConverterTexts texts_;
    QString inputPath_; // the file last chosen in the open dialog
};

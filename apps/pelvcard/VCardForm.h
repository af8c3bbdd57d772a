#pragma once

#include "help/HelpViewer.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class ReadingDictionary;
class SyncForm;

namespace Ui {
class VCardForm;
}

// PELVCARD's one window: choose the direction and the files, convert, read the report. Unlike
// the book converters it stays open after a conversion, so that the report can be read and
// copied.
class VCardForm : public QWidget {
    Q_OBJECT
public:
    // dictionary may be null: cards without a reading are then left out.
    explicit VCardForm(ReadingDictionary* dictionary, QWidget* parent = nullptr);
    ~VCardForm() override;

private:
    bool Exporting() const;
    void ShowDirection();
    void ShowIdle();
    bool ConfirmOutput(const QString& output, QString& into);
    void Option1_Toggled();
    void Check2_Toggled();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void SyncPage_Closed();

    std::unique_ptr<Ui::VCardForm> ui;
    ReadingDictionary* dictionary_;
    SyncForm* syncPage_;              // the second page, in the first one's place while shown
    std::vector<QWidget*> firstPage_; // the first page's controls hidden for it
    QString inputPath_;               // the book or the card file, by the direction
    QString intoPath_;                // the book that an import adds to
    HelpViewer help_;
};

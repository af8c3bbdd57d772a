#pragma once

#include "sync/Sync.h"

#include <QString>
#include <QWidget>
#include <memory>

class ReadingDictionary;

namespace Ui {
class SyncForm;
}

// PELVCARD's second page: the account, a trial run that shows the plan, the sync with its
// question before any removal, and the report.
class SyncForm : public QWidget {
    Q_OBJECT
public:
    explicit SyncForm(ReadingDictionary* dictionary, QWidget* parent = nullptr);
    ~SyncForm() override;

signals:
    // The user went back to the first page.
    void Closed();

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Run(bool dryRun);
    SyncOptions Options(bool dryRun);
    void Show(const SyncOutcome& outcome, bool dryRun);
    bool AcceptCertificate(const QByteArray& fingerprint);

    std::unique_ptr<Ui::SyncForm> ui;
    ReadingDictionary* dictionary_;
    QString bookPath_;
};

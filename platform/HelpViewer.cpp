#include "platform/HelpViewer.h"

#include <QWidget>

class HelpWindow : public QWidget {};

HelpViewer::HelpViewer() = default;
HelpViewer::~HelpViewer() = default;
void HelpViewer::SetHelpFile(const QString& path) { file_ = path; }
QString HelpViewer::HelpFile() const { return file_; }
void HelpViewer::ShowHelpTopic(QWidget*, int) {}
void HelpViewer::ShowHelpContents(QWidget*) {}
QWidget* HelpViewer::Window() const { return window_.get(); }

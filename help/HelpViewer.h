#pragma once

#include <QHash>
#include <QString>
#include <memory>

class QWidget;
class HelpWindow;

// Opens the help file at a topic number or at its contents page. One viewer window serves every
// request; it has no parent, so it stays usable while a dialog is open. A missing file or topic
// is reported by the viewer itself.
//
// The help file is one UTF-8 HTML document. Its contents page is <section id="contents"> and
// topic n is <section id="topic-n">; the viewer shows one section at a time, with the document's
// <style> block. Links to "#contents" and "#topic-n" move between them. Pictures come only from
// files in the help file's own folder.
class HelpViewer {
public:
    HelpViewer();
    ~HelpViewer();
    HelpViewer(const HelpViewer&) = delete;
    HelpViewer& operator=(const HelpViewer&) = delete;

    void SetHelpFile(const QString& path);
    QString HelpFile() const;

    // window: the window that asks (the viewer opens near it).
    void ShowHelpTopic(QWidget* window, int topic);
    void ShowHelpContents(QWidget* window);

    // The viewer window once a request has opened it, else null.
    QWidget* Window() const;

private:
    friend class HelpWindow;
    // Reads the file again and shows one section ("contents", "topic-10").
    void ShowSection(QWidget* window, const QString& section);

    QString file_;
    std::unique_ptr<HelpWindow> window_;
};

// What the viewer takes from a help file's text.
struct HelpDocument {
    QString style;                    // the first <style> element, given to every page
    QHash<QString, QString> sections; // section id -> its content
};

// One pass over the text, however malformed: the work grows with its length alone.
HelpDocument ParseHelpDocument(const QString& html);

// The page the viewer shows for a section: the section with the document's style, its Japanese
// lines joined where the file breaks them. Empty for a section the document does not have.
QString HelpPage(const HelpDocument& doc, const QString& section);

// Whether Qt's rich text shows a page quickly: the elements that Qt's parser keeps open, by its
// own rules of implicit closing, never lie deeper than a real help page's, and its lists are not
// thousands of items long. Where Qt's rules are uncertain the page is refused. One pass.
bool HelpPageNestsShallowly(QStringView page);

#pragma once

#include "platform/system/HelpFile.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace sys {

// The help window: the topic list (or the topics a search found) on the
// left, the topic on the right, with Contents and Back above. It stays
// open beside the program's windows until the user closes it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    void setHelpFile(const HelpFile &file, const QString &path);
    QString helpFilePath() const { return m_path; }

    // Shows a topic by context number; an unknown number shows the
    // contents with a note. False when the number has no topic.
    bool showTopic(int context);
    void showContents();
    // Lists the topics whose title or keywords contain the text and puts
    // the cursor in the search box.
    void showSearch(const QString &partialKey);
    // The context number shown, -1 for none.
    int currentContext() const { return m_current; }
    QString currentTitle() const;

    QTextBrowser *browser() const { return m_browser; }
    QListWidget *topicList() const { return m_list; }
    QLineEdit *searchBox() const { return m_search; }

private:
    void fillList(const QString &filter);
    void display(int context, const QString &note, bool remember);
    void onAnchor(const QUrl &url);
    void goBack();

    HelpFile m_file;
    QString m_path;
    int m_current = -1;
    QList<int> m_history;
    QLineEdit *m_search;
    QListWidget *m_list;
    QTextBrowser *m_browser;
    QPushButton *m_back;
    QPushButton *m_contents;
};

} // namespace sys

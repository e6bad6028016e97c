/*
 * Shows help topics beside a searchable list and keeps a history for Back. Every way to a topic,
 * be it a list click, Enter in the search box, a link, Contents or Back, ends in display, which
 * updates the history, the current number, the page and the list selection together. setHelpFile
 * must come first and changes no page itself; showTopic, showContents or showSearch then puts one
 * up.
 */
#include "platform/system/HelpWindow.h"

#include "platform/runtime/App.h"
#include "platform/system/Desktop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace sys {

namespace {
// Each list item carries its context number here, since titles need not be unique.
constexpr int ContextRole = Qt::UserRole;

const char *kStyle = "h2 { color: #1f3a68; } h3 { color: #1f3a68; } "
                     "p.note { color: #7a2a00; } td { padding: 2px 8px 2px 0; }";
} // namespace

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(vb::App::Title() + QStringLiteral(" Help"));

    m_contents = new QPushButton(tr("&Contents"), this);
    m_contents->setObjectName(QStringLiteral("helpContentsButton"));
    m_back = new QPushButton(tr("&Back"), this);
    m_back->setObjectName(QStringLiteral("helpBack"));
    m_back->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addStretch();

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(tr("Search topics"));
    m_search->setClearButtonEnabled(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("helpTopics"));
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_list);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpTopic"));
    // The browser must not follow links itself: topic links are no documents it could load. It
    // still emits anchorClicked, which onAnchor handles.
    m_browser->setOpenLinks(false);
    // The default style sheet applies only to HTML set afterwards, so it is given before any topic
    // is shown.
    m_browser->document()->setDefaultStyleSheet(QString::fromLatin1(kStyle));
    m_browser->document()->setDocumentMargin(12);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(m_browser);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({230, 530});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    resize(780, 560);

    connect(m_contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(m_back, &QPushButton::clicked, this, &HelpWindow::goBack);
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::fillList);
    // Enter opens the first topic in the list, the top match for the typed text.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_list->count() > 0)
            showTopic(m_list->item(0)->data(ContextRole).toInt());
    });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { showTopic(item->data(ContextRole).toInt()); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showTopic(item->data(ContextRole).toInt()); });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::onAnchor);
}

void HelpWindow::setHelpFile(const HelpFile &file, const QString &path)
{
    m_file = file;
    m_path = path;
    // The old numbers may mean other topics in the new file, so Back must not lead to them. With
    // m_current at -1 the next display adds nothing to the history, and showSearch knows that it
    // has to show the contents.
    m_history.clear();
    m_current = -1;
    m_back->setEnabled(false);
    // The text still in the search box keeps filtering the new file's topics.
    fillList(m_search->text());
}

void HelpWindow::fillList(const QString &filter)
{
    m_list->clear();
    // The contents first, the rest by title.
    QList<const HelpTopic *> topics = m_file.search(filter);
    // The first test decides only when exactly one of the two is the contents topic; otherwise the
    // titles are compared in the user's locale. Equal titles keep their file order because the
    // sort is stable.
    std::stable_sort(topics.begin(), topics.end(), [](const HelpTopic *a, const HelpTopic *b) {
        if ((a->context == HelpFile::ContentsTopic) != (b->context == HelpFile::ContentsTopic))
            return a->context == HelpFile::ContentsTopic;
        return QString::localeAwareCompare(a->title, b->title) < 0;
    });
    for (const HelpTopic *t : topics) {
        auto *item = new QListWidgetItem(t->title, m_list);
        item->setData(ContextRole, t->context);
        // Clearing the list lost the selection, so the topic on show is selected again if the
        // filter still lists it.
        if (t->context == m_current)
            m_list->setCurrentItem(item);
    }
}

QString HelpWindow::currentTitle() const
{
    // With no topic shown m_current is -1, which no parsed topic has, so the title is empty.
    const HelpTopic *t = m_file.topic(m_current);
    return t ? t->title : QString();
}

bool HelpWindow::showTopic(int context)
{
    if (!m_file.topic(context)) {
        // The contents replace the missing topic, and the topic shown before is still remembered
        // for Back.
        display(HelpFile::ContentsTopic,
                tr("There is no help topic for this item (context number %1). The contents are shown instead.")
                    .arg(context),
                true);
        return false;
    }
    display(context, QString(), true);
    return true;
}

void HelpWindow::showContents() { display(HelpFile::ContentsTopic, QString(), true); }

void HelpWindow::showSearch(const QString &partialKey)
{
    m_search->setText(partialKey);
    // setText fills the list through textChanged only when the text differs, so the list is filled
    // here as well.
    fillList(partialKey);
    // A topic already on show stays; the contents appear only when there is none, as after a new
    // file was set.
    if (m_current < 0)
        display(HelpFile::ContentsTopic, QString(), true);
    m_search->setFocus();
    m_search->selectAll();
}

// Shows a topic, with an optional note above it. With remember set, the topic being left goes onto
// the history: going from 5 to 7 stores 5, and Back then takes 5 off and shows it.
void HelpWindow::display(int context, const QString &note, bool remember)
{
    const HelpTopic *t = m_file.topic(context);
    // Must run before m_current is overwritten. Showing the same topic again adds nothing, so Back
    // does not appear to stand still.
    if (remember && m_current >= 0 && m_current != context)
        m_history.append(m_current);
    m_back->setEnabled(!m_history.isEmpty());
    // The topic can be missing even here, when the file has no contents topic; -1 then keeps it
    // out of the history.
    m_current = t ? context : -1;

    QString html;
    if (!note.isEmpty())
        html += QStringLiteral("<p class=\"note\">") + note.toHtmlEscaped() + QStringLiteral("</p>");
    // The title is plain text and is escaped, while the body is already HTML and goes in
    // unchanged.
    if (t)
        html += QStringLiteral("<h2>") + t->title.toHtmlEscaped() + QStringLiteral("</h2>") + t->html;
    else
        html += QStringLiteral("<p>") + tr("The help file holds no contents.").toHtmlEscaped() + QStringLiteral("</p>");
    m_browser->setHtml(html);

    // When the filter hides the topic no row matches and the selection stays as it was.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(ContextRole).toInt() == m_current) {
            const QSignalBlocker block(m_list);
            m_list->setCurrentRow(i);
        }
}

void HelpWindow::onAnchor(const QUrl &url)
{
    if (url.scheme() == QLatin1String("topic")) {
        bool ok = false;
        // "topic:105" has the scheme "topic" and the path "105". A path that is no number is
        // ignored, while an unknown number gets the contents with a note from showTopic.
        const int context = url.path().toInt(&ok);
        if (ok)
            showTopic(context);
        return;
    }
    // Addresses outside the help file go to the browser.
    OpenUrl(url.toString());
}

void HelpWindow::goBack()
{
    if (m_history.isEmpty())
        return;
    const int context = m_history.takeLast();
    // Nothing is remembered here; otherwise the topic being left would go onto the history and
    // Back would swing between two topics.
    display(context, QString(), false);
    m_back->setEnabled(!m_history.isEmpty());
}

} // namespace sys

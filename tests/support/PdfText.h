#pragma once

// Reads a PDF back through poppler's pdftotext -bbox: the words of every
// page with their boxes, in twips from the top-left corner of the page.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pdftext {

struct Word {
    int page = 0; // 1 up
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // twips
    QString text;
    double width() const { return xMax - xMin; }
};

struct Document {
    bool ok = false;
    QList<double> pageWidths, pageHeights; // twips
    QList<Word> words;
    int pages() const { return int(pageWidths.size()); }
    QList<Word> onPage(int page) const
    {
        QList<Word> out;
        for (const Word &w : words)
            if (w.page == page)
                out << w;
        return out;
    }
    // The words of a page that stand on one line (same yMin within 20
    // twips), joined by blanks, top to bottom.
    QStringList lines(int page) const
    {
        QList<Word> ws = onPage(page);
        QStringList out;
        QList<double> ys;
        for (const Word &w : ws) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < ys.size(); ++i)
                if (qAbs(ys[i] - w.yMin) < 20)
                    at = i;
            if (at < 0) {
                ys << w.yMin;
                out << w.text;
            } else {
                out[at] += u' ' + w.text;
            }
        }
        return out;
    }
    // The first word with this text at or after index from; nullptr when none.
    const Word *find(const QString &text, int page = 0) const
    {
        for (const Word &w : words)
            if (w.text == text && (page == 0 || w.page == page))
                return &w;
        return nullptr;
    }
};

inline double attr(const QString &tag, const char *name)
{
    const QRegularExpression re(QStringLiteral("%1=\"([-0-9.]+)\"").arg(QLatin1String(name)));
    return re.match(tag).captured(1).toDouble() * 20.0; // points to twips
}

inline QString unescape(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return s.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

inline Document read(const QString &pdf)
{
    Document d;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return d;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral("<(page|word)([^>]*)>(?:([^<]*)</word>)?"));
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == QLatin1String("page")) {
            ++page;
            d.pageWidths << attr(m.captured(2), "width");
            d.pageHeights << attr(m.captured(2), "height");
        } else {
            Word w;
            w.page = page;
            w.xMin = attr(m.captured(2), "xMin");
            w.yMin = attr(m.captured(2), "yMin");
            w.xMax = attr(m.captured(2), "xMax");
            w.yMax = attr(m.captured(2), "yMax");
            w.text = unescape(m.captured(3));
            d.words << w;
        }
    }
    d.ok = true;
    return d;
}

// The pages of a PDF as PNG images (pdftoppm); returns their paths.
inline QStringList renderPages(const QString &pdf, const QString &prefix, int dpi = 60)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), pdf, prefix});
    p.waitForFinished(60000);
    QStringList out;
    const QFileInfo base(prefix);
    for (const QFileInfo &f : QDir(base.absolutePath()).entryInfoList({base.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

} // namespace pdftext

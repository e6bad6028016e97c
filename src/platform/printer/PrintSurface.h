#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

// The printer as the program draws on it: a surface with a print position
// and a current font, measured in twips (1440 to the inch) from the
// top-left corner of the printable area.
//
// A document begins with the first thing drawn and ends with EndDoc (or is
// thrown away with KillDoc). NewPage only asks for a page: the page is
// begun when something is drawn on it, so a document never ends on a blank
// page. A line that would run below the printable area continues at
// PageTop() of a new page.
namespace prn {

// The current font of the surface.
struct PrintFont {
    QString name = QStringLiteral("Arial");
    double size = 10.0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// What was drawn, for whoever watches the surface (tests, previews).
struct DrawnText {
    int document = 0;
    int page = 0;
    int x = 0;     // twips, left of the text
    int y = 0;     // twips, top of the line
    int width = 0; // twips
    QString text;
    PrintFont font;
};
struct DrawnRule {
    int document = 0;
    int page = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual void text(const DrawnText &t) = 0;
    virtual void rule(const DrawnRule &r) = 0;
    virtual void documentEnded(int document, int pages, bool aborted) = 0;
};

class PrintSurface {
public:
    // Draws on printer, which must outlive the surface.
    explicit PrintSurface(QPrinter &printer);
    ~PrintSurface();
    PrintSurface(const PrintSurface &) = delete;
    PrintSurface &operator=(const PrintSurface &) = delete;

    QPrinter &printer() const { return m_printer; }

    // ---- print position (twips) ----
    int CurrentX() const { return qRound(m_x); }
    int CurrentY() const { return qRound(m_y); }
    void setCurrentX(double twips) { m_x = twips; }
    void setCurrentY(double twips) { m_y = twips; }
    // Where lines go on a page begun by a line that did not fit.
    int PageTop() const { return m_pageTop; }
    void setPageTop(int twips) { m_pageTop = twips; }

    // ---- font ----
    const PrintFont &font() const { return m_font; }
    void setFont(const PrintFont &f);
    void setFontName(const QString &name);
    void setFontSize(double points);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);

    // ---- measuring (current font, twips) ----
    int TextWidth(const QString &text) const;
    // One line of the current font, times the lines of text (at least one).
    int TextHeight(const QString &text = QStringLiteral("X")) const;
    // The printable area of a page.
    int ScaleWidth() const;
    int ScaleHeight() const;
    // The longest start of text, cut between characters, that is at most
    // width twips wide.
    QString fitText(const QString &text, int width) const;
    // One line of text broken into lines of at most width twips: at blanks
    // where it can, between characters where a word alone is too wide. An
    // empty text gives one empty line.
    QStringList breakToWidth(const QString &text, int width) const;

    // ---- drawing ----
    // Prints text with its top-left corner at the print position, then moves
    // to x = 0 one line lower. A line break inside text (CR LF, CR, LF)
    // makes the same move; an empty text only moves. Other control
    // characters print as blanks: the text is never interpreted.
    void Print(const QString &text = QString());
    // Prints text cut to at most maxWidth twips (see fitText).
    void PrintFitted(const QString &text, int maxWidth);
    // A straight rule; the print position does not move.
    void Line(int x1, int y1, int x2, int y2);
    // Starts a new page when the next height twips do not fit below the
    // print position; true when it did.
    bool ensureRoom(int height);
    // Asks for a new page and puts the print position at its top-left corner.
    void NewPage();
    // Ends the document; the printer sends it out. Nothing happens when no
    // document is open.
    void EndDoc();
    // Throws the open document away; nothing happens when none is open.
    void KillDoc();

    // ---- state ----
    bool documentOpen() const { return bool(m_painter); }
    // The page being drawn, 1 for the first; 0 with no open document.
    int Page() const { return m_page; }
    // Documents begun so far.
    int documentCount() const { return m_documents; }

    // Called before each document begins, with its number (1 up): lets the
    // owner name an output file per document.
    void setDocumentStarting(std::function<void(QPrinter &, int)> hook) { m_starting = std::move(hook); }
    // Not owned; nullptr stops recording.
    void setRecorder(Recorder *r) { m_recorder = r; }

private:
    void beginDocument();
    void beginPendingPage();
    void drawLine(const QString &line);
    double dpiX() const;
    double dpiY() const;
    QFont qfont() const;
    void fontChanged();

    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
    PrintFont m_font;
    double m_x = 0;
    double m_y = 0;
    int m_pageTop = 0;
    int m_page = 0;
    int m_documents = 0;
    bool m_pagePending = false;
    bool m_drawnOnPage = false;
    // Line height and ascent of the current font, twips; measured lazily.
    mutable double m_lineHeight = -1;
    mutable double m_ascent = -1;
    std::function<void(QPrinter &, int)> m_starting;
    Recorder *m_recorder = nullptr;
};

// Text for the surface: line breaks to LF, other control characters to
// blanks (exposed for tests).
QString printableText(const QString &text);

} // namespace prn

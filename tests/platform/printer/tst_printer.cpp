// The print surface over a real PDF printer, read back with poppler: where
// lines land, page breaks, fitted text, rules, no blank page at the end,
// aborted documents, and the printer the set-up dialog chose.
#include "platform/printer/Printer.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/PrinterSetupDialog.h"
#include "platform/runtime/VbError.h"
#include "support/PdfText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QComboBox>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace prn;

namespace {
// The surface measures from the corner inside the margins, while words read back from the PDF are
// placed from the edge of the sheet. The checks on positions therefore take this off: a word put
// at x 1440 is read back near 1800.
constexpr double kMargin = 360; // twips: the quarter-inch margins

// Keeps what the surface reports while it draws, so a test can check texts, rules and ended
// documents without reading a PDF. The surface is given its address, which is why the one Log in
// use is a member of the test class and not a local.
struct Log : Recorder {
    QList<DrawnText> texts;
    QList<DrawnRule> rules;
    QList<std::pair<int, bool>> ended; // pages, aborted
    void text(const DrawnText &t) override { texts << t; }
    void rule(const DrawnRule &r) override { rules << r; }
    void documentEnded(int, int pages, bool aborted) override { ended << std::pair{pages, aborted}; }
};
} // namespace

class tst_Printer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linesLandWhereTheyArePut();
    void printMovesAndBreaks_data();
    void printMovesAndBreaks();
    void longTextContinuesOnNewPages();
    void noBlankPageAtTheEnd();
    void ensureRoomStartsAPage();
    void fittedTextStaysInsideItsWidth();
    void brokenLines_data();
    void brokenLines();
    void textIsPrintedAsText();
    void killDocLeavesNoDocument();
    void documentsGoToTheirOwnFiles();
    void setupChoiceIsKept();
    void setupForm();
    void unwritableOutputIsAPrinterError();

private:
    QString m_dir;
    Log m_log;
};

// Runs before every test and every data row. Printer() is shared by all of them, so the font and
// the page top are put back here, or a test would inherit what the one before it had set. The %1
// in the path is replaced by the number of the document, and the tests count on it starting at 1
// again after this call.
void tst_Printer::init()
{
    m_dir = testsupport::freshDir(QStringLiteral("pdf"));
    PrintToPdf(m_dir + QStringLiteral("/doc-%1.pdf"));
    m_log = Log();
    Printer().setRecorder(&m_log);
    Printer().setFont(PrintFont{});
    Printer().setPageTop(0);
}

// Some tests leave their document open, and a failed check returns early, so whatever is still
// open is dropped here. That comes first, while the output and the recorder are still those of the
// test.
void tst_Printer::cleanup()
{
    Printer().KillDoc();
    Printer().setRecorder(nullptr);
    PrintToPdf(QString());
}

void tst_Printer::linesLandWhereTheyArePut()
{
    PrintSurface &p = Printer();
    // Letter paper less a margin on each side: 8.5 * 1440 - 720 = 11520 twips across and 11 * 1440
    // - 720 = 15120 down.
    QCOMPARE(p.ScaleWidth(), 8 * 1440);
    QCOMPARE(p.ScaleHeight(), 10 * 1440 + 720);
    p.setFontSize(12);
    p.setCurrentX(1440);
    p.setCurrentY(2880);
    p.Print(QStringLiteral("Alpha"));
    // Print ends its line: X goes back to 0 and Y down by one line height. Beta below therefore
    // sets only its X and still lands on the next line.
    QCOMPARE(p.CurrentX(), 0);
    QCOMPARE(p.CurrentY(), 2880 + p.TextHeight());
    p.setCurrentX(5000);
    p.Print(QStringLiteral("Beta"));
    p.Line(720, 7200, 10800, 7200);
    p.EndDoc();
    // Ending the document takes the position back to the top, so the next one doesn't start where
    // this one stopped.
    QCOMPARE(p.CurrentY(), 0);

    const auto d = pdftext::read(m_dir + QStringLiteral("/doc-1.pdf"));
    QVERIFY(d.ok);
    QCOMPARE(d.pages(), 1);
    const pdftext::Word *a = d.find(QStringLiteral("Alpha"));
    const pdftext::Word *b = d.find(QStringLiteral("Beta"));
    QVERIFY(a && b);
    // The glyph's own side bearing puts ink a little right of the pen.
    QVERIFY2(qAbs(a->xMin - kMargin - 1440) < 40, qPrintable(QString::number(a->xMin)));
    QVERIFY(qAbs(b->xMin - kMargin - 5000) < 40);
    QVERIFY(qAbs(a->yMin - kMargin - 2880) < 60);
    // A 12 point line is at least about 240 twips high, so the range accepts one line feed and
    // rejects none or two.
    QVERIFY(b->yMin > a->yMin + 200 && b->yMin < a->yMin + 400);
    // The measured width is the printed width.
    QVERIFY(qAbs(a->width() - p.TextWidth(QStringLiteral("Alpha"))) < 40);
    // The rule is checked through the recorder, as the PDF is searched here for words only.
    QCOMPARE(m_log.rules.size(), 1);
}

void tst_Printer::printMovesAndBreaks_data()
{
    // "lines" is how many line heights Y moves down, "printed" the texts that reach the recorder.
    // The two differ when a line is empty: "Title\r\n" moves two lines, because CR LF is a single
    // break, but draws only "Title".
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("empty only moves") << QString() << 1 << QStringList();
    QTest::newRow("trailing CR LF gives an empty line") << QStringLiteral("Title\r\n") << 2 << QStringList{QStringLiteral("Title")};
    QTest::newRow("LF and CR alone") << QStringLiteral("a\nb\rc") << 3
                                    << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void tst_Printer::printMovesAndBreaks()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QStringList, printed);
    PrintSurface &p = Printer();
    p.setCurrentX(3000);
    p.setCurrentY(1000);
    p.Print(text);
    // For "a\nb\rc" that is 1000 plus three line heights, the last line being ended like the
    // others.
    QCOMPARE(p.CurrentY(), 1000 + lines * p.TextHeight());
    QStringList got;
    for (const DrawnText &t : m_log.texts)
        got << t.text;
    QCOMPARE(got, printed);
    // Only the first line starts at the print position; the others at 0.
    for (int i = 0; i < m_log.texts.size(); ++i)
        QCOMPARE(m_log.texts[i].x, i == 0 ? 3000 : 0);
}

void tst_Printer::longTextContinuesOnNewPages()
{
    PrintSurface &p = Printer();
    p.setPageTop(1008);
    p.setFontSize(10);
    // The division drops the part of a line left over at the bottom. With a line height of 240,
    // say, (15120 - 1008) / 240 gives 58 lines a page and a total of 121: two full pages and five
    // lines on the third.
    const int perPage = (p.ScaleHeight() - 1008) / p.TextHeight();
    const int total = perPage * 2 + 5;
    // The first page is positioned by hand. The page top is where the pages started by a break
    // begin.
    p.setCurrentY(1008);
    for (int i = 0; i < total; ++i) {
        // Needed for every line, since Print returns X to 0.
        p.setCurrentX(1008);
        p.Print(QStringLiteral("line%1").arg(i));
    }
    p.EndDoc();
    const auto d = pdftext::read(m_dir + QStringLiteral("/doc-1.pdf"));
    QCOMPARE(d.pages(), 3);
    for (int page = 1; page <= 3; ++page) {
        const QList<pdftext::Word> ws = d.onPage(page);
        QVERIFY(!ws.isEmpty());
        // Every page starts at the top the owner asked for; nothing runs off.
        QVERIFY(qAbs(ws.first().yMin - kMargin - 1008) < 60);
        for (const pdftext::Word &w : ws) {
            // Pages count from 1 and pageHeights from 0. The 10 twips allow for rounding in the
            // PDF.
            QVERIFY(w.yMax <= d.pageHeights[page - 1] - kMargin + 10);
            QVERIFY(qAbs(w.xMin - kMargin - 1008) < 40);
        }
    }
    // Each line is a single word without blanks, so the words add up to the total only if no line
    // was lost or printed twice at a page break.
    QCOMPARE(d.onPage(1).size() + d.onPage(2).size() + d.onPage(3).size(), qsizetype(total));
    QCOMPARE(d.onPage(3).last().text, QStringLiteral("line%1").arg(total - 1));
}

void tst_Printer::noBlankPageAtTheEnd()
{
    PrintSurface &p = Printer();
    p.Print(QStringLiteral("one"));
    p.NewPage();
    p.Print(QStringLiteral("two"));
    // Two breaks with nothing drawn after them: neither may leave a page in the file, and the
    // recorder has to report the same two pages.
    p.NewPage();
    p.NewPage();
    p.EndDoc();
    QCOMPARE(pdftext::read(m_dir + QStringLiteral("/doc-1.pdf")).pages(), 2);
    QCOMPARE(m_log.ended.size(), 1);
    QCOMPARE(m_log.ended[0].first, 2);
    // Nothing drawn, nothing sent.
    p.NewPage();
    p.EndDoc();
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/doc-2.pdf")));
}

void tst_Printer::ensureRoomStartsAPage()
{
    PrintSurface &p = Printer();
    p.setPageTop(500);
    // A position above the page top is no reason for a break; what counts is the room left below
    // it.
    p.setCurrentY(100);
    QVERIFY(!p.ensureRoom(p.TextHeight()));
    p.Print(QStringLiteral("top"));
    // Half a line is left, so a whole one doesn't fit: ensureRoom starts the page itself, returns
    // true and moves Y to the page top, not to 0.
    p.setCurrentY(p.ScaleHeight() - p.TextHeight() / 2);
    QVERIFY(p.ensureRoom(p.TextHeight()));
    QCOMPARE(p.CurrentY(), 500);
    p.Print(QStringLiteral("next"));
    QCOMPARE(m_log.texts.last().page, 2);
    QCOMPARE(m_log.texts.last().y, 500);
}

void tst_Printer::fittedTextStaysInsideItsWidth()
{
    PrintSurface &p = Printer();
    p.setFontSize(8);
    const QString longText = QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    const QString cut = p.fitText(longText, 2000);
    QVERIFY(!cut.isEmpty() && cut.size() < longText.size());
    QVERIFY(p.TextWidth(cut) <= 2000);
    // One character more would be too wide, so the cut is the longest start of the text that fits,
    // not just some short one.
    QVERIFY(p.TextWidth(longText.left(cut.size() + 1)) > 2000);
    QCOMPARE(p.fitText(QStringLiteral("short"), 2000), QStringLiteral("short"));
    // A surrogate pair is never split.
    const QString emoji = QString(40, u'a') + QStringLiteral("\U0001F600\U0001F600");
    // An emoji takes two QChars. Widths growing in small steps move the cut through the string, so
    // that it also falls on the pairs at the end.
    for (int w = 100; w < 4000; w += 37) {
        const QString c = p.fitText(emoji, w);
        QVERIFY(c.isEmpty() || !c.back().isHighSurrogate());
    }
    p.setCurrentX(720);
    p.PrintFitted(longText, 2000);
    p.EndDoc();
    const auto d = pdftext::read(m_dir + QStringLiteral("/doc-1.pdf"));
    // The text has no blank, so a single word read back means it was cut and not wrapped onto a
    // second line.
    QCOMPARE(d.words.size(), 1);
    QVERIFY(d.words[0].xMax <= kMargin + 720 + 2000 + 10);
}

void tst_Printer::brokenLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // twips
    QString words, longWords;
    // Words of changing length, the same on every run. For i = 30 the first list gets "w110" (1110
    // % 1000); for i = 25 the second gets "zzz", 25 % 23 + 1 letters.
    for (int i = 0; i < 300; ++i) {
        words += QStringLiteral("w%1 ").arg(i * 37 % 1000);
        longWords += QString(i % 23 + 1, QChar(u'a' + i % 26)) + u' ';
    }
    QTest::newRow("empty") << QString() << 2000;
    QTest::newRow("fits") << QStringLiteral("short") << 2000;
    QTest::newRow("many words") << words << 2000;
    QTest::newRow("words of every length") << longWords << 1500;
    QTest::newRow("one word, no blank") << QString(700, u'm') << 2000;
    QTest::newRow("leading and inner runs of blanks") << QStringLiteral("   lead    the   way ") + words << 900;
    QTest::newRow("words longer than the line") << QString(90, u'x') + u' ' + QString(3, u'y') + u' ' + QString(90, u'z') << 1000;
    QTest::newRow("surrogate pairs") << QString(200, u'a') + QStringLiteral("\U0001F600\U0001F600 \U0001F600").repeated(30) << 700;
    // 60 twips are 3 points, less than a wide letter at the 9 points used, so this row reaches the
    // case of a character that fits nowhere.
    QTest::newRow("narrower than a letter") << QStringLiteral("Wide \U0001F600 words") << 60;
}

// A line broken to a width: nothing lost, every line fits (or is one
// character that fits nowhere), each line takes as much as fits, and a
// line that holds a blank ends at its last blank, so words stay whole
// where they can.
void tst_Printer::brokenLines()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    PrintSurface &p = Printer();
    p.setFontSize(9);
    const QStringList lines = p.breakToWidth(text, width);
    // Joined without a separator, the lines must give the text back exactly, so a blank at a break
    // stays at the end of its line and is not dropped.
    QCOMPARE(lines.join(QString()), text);
    // Empty text gives one empty line, not an empty list.
    if (text.isEmpty())
        QCOMPARE(lines, QStringList{QString()});
    // One character can be two QChars: a surrogate pair counts as one and may stand alone on a
    // line that is too narrow for it.
    auto oneCharacter = [](const QString &l) { return l.size() == 1 || (l.size() == 2 && l[0].isHighSurrogate()); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        QVERIFY2(p.TextWidth(line) <= width || oneCharacter(line), qPrintable(line));
        QVERIFY(line.isEmpty() || !line.back().isHighSurrogate());
        // The last line has no text after it that it could have taken.
        if (i + 1 == lines.size())
            break;
        const QString rest = lines.mid(i + 1).join(QString());
        // The search starts at index 1, so a blank that opens the line doesn't count: a line such
        // as " xxx" has no later blank to end at and may stop inside a word.
        const bool hasBlank = line.indexOf(u' ', 1) > 0;
        if (hasBlank)
            QVERIFY2(line.endsWith(u' '), qPrintable(line));
        // What the line would have needed to take more: the next word with
        // its blank after a blank, else the next character.
        const qsizetype blank = rest.indexOf(u' ');
        // With the line "the " and the rest "way w0 ", this is "way ". Without a blank in the line
        // it is the next character, taken as a whole pair if it is one.
        const QString more = hasBlank ? (blank < 0 ? rest : rest.left(blank + 1))
                                      : rest.left(rest.at(0).isHighSurrogate() && rest.size() > 1 ? 2 : 1);
        // Equality is accepted, so a line that stops just short of filling the width exactly
        // passes as well.
        QVERIFY2(p.TextWidth(line + more) >= width, qPrintable(line + u'|' + more));
    }
}

void tst_Printer::textIsPrintedAsText()
{
    // The tab and the control character each become a blank, and CR LF becomes one LF. The literal
    // is split after \x01 because the c would otherwise be read as part of the hex escape.
    QCOMPARE(printableText(QStringLiteral("a\tb\x01" "c\r\nd")), QStringLiteral("a b c\nd"));
    PrintSurface &p = Printer();
    // Markup and entities, an ampersand that could be taken for a shortcut mark, percent signs
    // that could be taken for placeholders, and letters outside ASCII all have to come back
    // unchanged.
    const QStringList texts = {QStringLiteral("<b>not&nbsp;bold</b>"), QStringLiteral("&Print %1 %s"),
                               QStringLiteral("Grüße Ünïcødé ✓ Ελληνικά")};
    for (const QString &t : texts)
        p.Print(t);
    p.EndDoc();
    const auto d = pdftext::read(m_dir + QStringLiteral("/doc-1.pdf"));
    QCOMPARE(d.lines(1), texts);
}

void tst_Printer::killDocLeavesNoDocument()
{
    PrintSurface &p = Printer();
    p.Print(QStringLiteral("half"));
    QVERIFY(p.documentOpen());
    p.KillDoc();
    QVERIFY(!p.documentOpen());
    QCOMPARE(p.CurrentY(), 0);
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/doc-1.pdf")));
    QCOMPARE(m_log.ended.size(), 1);
    QVERIFY(m_log.ended[0].second);
    // The next document starts afresh.
    p.Print(QStringLiteral("whole"));
    p.EndDoc();
    // The aborted document has used up number 1 although it left no file, so this one is number 2.
    QCOMPARE(pdftext::read(m_dir + QStringLiteral("/doc-2.pdf")).lines(1), QStringList{QStringLiteral("whole")});
}

void tst_Printer::documentsGoToTheirOwnFiles()
{
    PrintSurface &p = Printer();
    for (int i = 1; i <= 3; ++i) {
        p.Print(QStringLiteral("document%1").arg(i));
        p.EndDoc();
    }
    // Read only after all three have ended, so a document that overwrote an earlier one would show
    // up.
    for (int i = 1; i <= 3; ++i) {
        const auto d = pdftext::read(m_dir + QStringLiteral("/doc-%1.pdf").arg(i));
        QCOMPARE(d.lines(1), QStringList{QStringLiteral("document%1").arg(i)});
    }
}

void tst_Printer::setupChoiceIsKept()
{
    vb::ScriptedDialogs dialogs;
    vb::setDialogService(&dialogs);
    dialogs.answerPrinter([](QPrinter &printer) { printer.setPageOrientation(QPageLayout::Landscape); });
    QVERIFY(PrinterSetup());
    // The second set-up is declined. The landscape chosen in the first has to survive it, which
    // the surface and the PDF show below.
    dialogs.answerConfirm(false);
    QVERIFY(!PrinterSetup());
    vb::setDialogService(nullptr);
    QCOMPARE(dialogs.shown().size(), 2);
    QCOMPARE(dialogs.shown()[0].kind, vb::DialogKind::PrinterSetup);

    PrintSurface &p = Printer();
    QVERIFY(p.ScaleWidth() > p.ScaleHeight());
    p.Print(QStringLiteral("wide"));
    p.EndDoc();
    const auto d = pdftext::read(m_dir + QStringLiteral("/doc-1.pdf"));
    QVERIFY(d.pageWidths[0] > d.pageHeights[0]);
}

// The set-up form itself, answered by acting on it: it says set-up, its Help
// button asks for help, Cancel keeps the printer as it was, and the choice
// confirmed serves the next printout.
void tst_Printer::setupForm()
{
    vb::ScriptedDialogs dialogs;
    vb::setDialogService(&dialogs);
    int helped = 0;
    // Queues the answer for the next PrinterSetup call. The handler runs after choose has
    // returned, so confirm is captured by value; the locals of the test outlive it and are
    // captured by reference.
    auto choose = [&](bool confirm) {
        dialogs.answerWindow([&, confirm](QDialog &dlg) {
            auto *form = qobject_cast<vb::PrinterSetupDialog *>(&dlg);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("Print Setup"));
            QCOMPARE(form->cmdOK->text(), QStringLiteral("&Set Up"));
            QVERIFY(form->cmdHelp && form->cmdHelp->isVisible());
            // Help must call the function given to PrinterSetup and leave the form open.
            form->cmdHelp->click();
            QVERIFY(form->isVisible());
            form->optLandscape->setChecked(true);
            form->cboPaperSize->setCurrentIndex(form->cboPaperSize->findText(QPageSize(QPageSize::Legal).name()));
            // The choices are made before Cancel as well, so the portrait check after the first
            // round proves that they were thrown away.
            if (!confirm) {
                form->cmdCancel->click();
                return;
            }
            dlg.grab().save(testsupport::scratchDir() + QStringLiteral("/print-setup.png"));
            form->cmdOK->click();
        });
    };
    choose(false);
    QVERIFY(!PrinterSetup([&] { ++helped; }));
    PrintSurface &p = Printer();
    QVERIFY(p.ScaleWidth() < p.ScaleHeight());
    choose(true);
    QVERIFY(PrinterSetup([&] { ++helped; }));
    vb::setDialogService(nullptr);
    // Once in each round, the cancelled one included.
    QCOMPARE(helped, 2);
    QCOMPARE(dialogs.shown().size(), 2);
    QCOMPARE(dialogs.shown()[0].title, QStringLiteral("Print Setup"));
    QVERIFY(dialogs.unexpected().isEmpty());

    // Legal paper, landscape, the quarter-inch margins kept.
    QCOMPARE(p.ScaleWidth(), 14 * 1440 - 720);
    QCOMPARE(p.ScaleHeight(), 8 * 1440);
    p.Print(QStringLiteral("wide"));
    p.EndDoc();
    const auto d = pdftext::read(m_dir + QStringLiteral("/doc-1.pdf"));
    // The sheet itself, margins included: 20160 by 12240 twips. The tolerance is one point, 20
    // twips.
    QVERIFY(qAbs(d.pageWidths[0] - 14 * 1440) < 20);
    QVERIFY(qAbs(d.pageHeights[0] - 8.5 * 1440) < 20);
}

void tst_Printer::unwritableOutputIsAPrinterError()
{
    // Setting the path raises nothing yet. The error comes with the first Print, which is what
    // opens the document.
    PrintToPdf(QStringLiteral("/nonexistent-folder/doc.pdf"));
    PrintSurface &p = Printer();
    try {
        p.Print(QStringLiteral("x"));
        QFAIL("no error");
    } catch (const vb::VbError &e) {
        QCOMPARE(e.number(), 482);
    }
    // A failed start must not leave a half-open document behind.
    QVERIFY(!p.documentOpen());
}

QTEST_MAIN(tst_Printer)
#include "tst_printer.moc"

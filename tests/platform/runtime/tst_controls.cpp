/*
 * Drives the multi-line box, the single-line box, the combo box and the check box through code
 * calls and simulated key presses. The two kinds of change are kept apart throughout: code may
 * exceed a length limit and still fires the change or click signal, while typing and pasting stop
 * at the limit. A slot builds its own widget on the stack, so no widget state carries over between
 * tests. Signal spies are attached before the first change, since a spy counts just what is
 * emitted after it exists.
 */
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/TextBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

class TestControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textBoxUsesCrLf_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("CR LF") << "one\r\ntwo" << "one\r\ntwo" << 2;
        // The trailing break opens an empty third block, so two breaks make three lines.
        QTest::newRow("lone LF") << "one\ntwo\n" << "one\r\ntwo\r\n" << 3;
        QTest::newRow("lone CR") << "one\rtwo" << "one\r\ntwo" << 2;
        QTest::newRow("blank lines") << "\r\n\r\n" << "\r\n\r\n" << 3;
        QTest::newRow("no break") << "plain" << "plain" << 1;
    }

    void textBoxUsesCrLf()
    {
        QFETCH(QString, set);
        QFETCH(QString, text);
        QFETCH(int, lines);
        vb::TextBox box;
        QSignalSpy changes(&box, &vb::TextBox::Change);
        box.setText(set);
        QCOMPARE(box.Text(), text);
        QCOMPARE(box.document()->blockCount(), lines);
        // A break counts as two characters here although the document holds it as one separator:
        // "one\r\ntwo" has length 8.
        QCOMPARE(box.length(), int(text.size()));
        QCOMPARE(changes.count(), 1); // code changes fire the handler too
    }

    void textBoxLimitStopsTheUserOnly()
    {
        vb::TextBox box;
        box.setMaxLength(6);
        box.show();
        box.setFocus();

        box.setText(QStringLiteral("abcdefghij")); // code: never cut
        QCOMPARE(box.Text(), QStringLiteral("abcdefghij"));
        box.moveCursor(QTextCursor::End);
        // Ten characters already exceed the limit of six, so both keys are dropped, yet the excess
        // text is not trimmed.
        QTest::keyClicks(&box, QStringLiteral("xy"));
        QCOMPARE(box.Text(), QStringLiteral("abcdefghij"));
        QTest::keyClick(&box, Qt::Key_Backspace); // shortening is allowed
        QCOMPARE(box.Text(), QStringLiteral("abcdefghi"));

        box.setText(QStringLiteral("abc"));
        box.moveCursor(QTextCursor::End);
        // Three of six are used, so w, x and y go in and z is dropped.
        QTest::keyClicks(&box, QStringLiteral("wxyz"));
        QCOMPARE(box.Text(), QStringLiteral("abcwxy"));

        // A line break counts two, as in Text().
        box.setText(QStringLiteral("abcde"));
        box.moveCursor(QTextCursor::End);
        // One character is free but the break needs two, so Return is refused as a whole.
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.Text(), QStringLiteral("abcde"));

        // Pasting keeps what fits.
        box.setText(QStringLiteral("ab"));
        box.moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(QStringLiteral("1\n2345"));
        // "ab" leaves room for four: the 1, the break as two, and the 2. The remaining 345 is cut.
        box.paste();
        QCOMPARE(box.Text(), QStringLiteral("ab1\r\n2"));

        // Replacing a selection makes room.
        box.selectAll();
        // The selected text counts as free room, so six characters fit: 1, the break as two, then
        // 234.
        box.paste();
        QCOMPARE(box.Text(), QStringLiteral("1\r\n234"));

        // Code may insert at the cursor past the limit.
        box.setSelText(QStringLiteral("\r\nmore"));
        QCOMPARE(box.Text(), QStringLiteral("1\r\n234\r\nmore"));
    }

    void lineBoxLimitStopsTheUserOnly()
    {
        vb::LineBox box;
        box.setMaxLength(4);
        box.show();
        box.setFocus();
        QSignalSpy changes(&box, &vb::LineBox::Change);
        box.setText(QStringLiteral("abcdefg"));
        QCOMPARE(box.Text(), QStringLiteral("abcdefg"));
        // Text set past the limit still gives exactly one Change.
        QCOMPARE(changes.count(), 1);
        QTest::keyClicks(&box, QStringLiteral("h"));
        QCOMPARE(box.Text(), QStringLiteral("abcdefg"));
        // Seven characters become six, still over the limit of four, so shortening must not depend
        // on the result fitting.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.Text(), QStringLiteral("abcdef"));
        box.clear();
        QTest::keyClicks(&box, QStringLiteral("123456"));
        QCOMPARE(box.Text(), QStringLiteral("1234"));
    }

    void comboBoxStartsUnselectedAndKeepsData()
    {
        vb::ComboBox box;
        QSignalSpy clicks(&box, &vb::ComboBox::Click);
        box.AddItem(QStringLiteral("Active"));
        box.setItemData(box.NewIndex(), 10);
        box.AddItem(QStringLiteral("Declined"));
        box.setItemData(box.NewIndex(), 20);
        // Inserting at 0 moves Active and Declined to 1 and 2. Their data must move along, which
        // is why ItemData(2) is 20 below.
        box.AddItem(QStringLiteral("First"), 0);
        box.setItemData(box.NewIndex(), 5);
        QCOMPARE(box.ListIndex(), -1);
        QCOMPARE(box.Text(), QString());
        // Filling the list must neither select an entry nor fire Click.
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(box.ListCount(), 3);
        QCOMPARE(box.List(0), QStringLiteral("First"));
        QCOMPARE(box.ItemData(0), 5);
        QCOMPARE(box.ItemData(2), 20);

        box.setListIndex(2); // by code: still a Click
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(box.Text(), QStringLiteral("Declined"));
        box.AddItem(QStringLiteral("Later")); // adding keeps the selection
        QCOMPARE(box.ListIndex(), 2);
        // Dropping the selection is a change too, so the count goes from 1 to 2.
        box.setListIndex(-1);
        QCOMPARE(box.ListIndex(), -1);
        QCOMPARE(clicks.count(), 2);
        box.Clear();
        QCOMPARE(box.ListCount(), 0);
        QCOMPARE(box.ListIndex(), -1);
    }

    void checkBoxClickFiresOnCodeChanges()
    {
        vb::CheckBox box;
        QSignalSpy clicks(&box, &vb::CheckBox::Click);
        box.setValue(1);
        QCOMPARE(box.Value(), 1);
        // Setting the same value again fires nothing: 0 to 1 and 1 to 0 make the two clicks.
        box.setValue(1);
        box.setValue(0);
        QCOMPARE(box.Value(), 0);
        QCOMPARE(clicks.count(), 2);
        box.setValue(2);
        QCOMPARE(box.Value(), 2);
    }
};

// The moc include has to follow, because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"

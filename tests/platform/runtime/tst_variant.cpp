/*
 * Pins down the Basic-style conversions and date functions that the runtime offers to C++ code.
 * Conversions are table driven: a row names the function, its input and either the text of the
 * result or the error number, and one test body runs whichever function the row names. Dates are
 * checked directly, by formatting a fixed moment, reading text back and counting days.
 */
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"
#include "platform/runtime/DateFormats.h"

#include <QTest>

using namespace vb;

class tst_Variant : public QObject {
    Q_OBJECT
private slots:
    void conversions_data();
    void conversions();
    void dates();
};

// Each row: the conversion, the value, the expected text result, or the
// error number it must raise (0 = none).
void tst_Variant::conversions_data()
{
    QTest::addColumn<QString>("fn");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("error");

    // Blanks around a number in text are ignored.
    QTest::newRow("CInt text") << "CInt" << QVariant(QStringLiteral(" 42 ")) << "42" << 0;
    // A tie goes to the even neighbour, so 2.5 gives 2 while 3.5 in the next row gives 4; plain
    // rounding up would give 3 here.
    QTest::newRow("CInt rounds half to even down") << "CInt" << QVariant(2.5) << "2" << 0;
    QTest::newRow("CInt rounds half to even up") << "CInt" << QVariant(3.5) << "4" << 0;
    QTest::newRow("CInt max") << "CInt" << QVariant(QStringLiteral("32767")) << "32767" << 0;
    // CInt keeps to 16 bits, -32768 to 32767, although a C++ int could hold this value; one step
    // outside on either side must raise Overflow.
    QTest::newRow("CInt overflow") << "CInt" << QVariant(QStringLiteral("32768")) << "" << err::Overflow;
    QTest::newRow("CInt negative overflow") << "CInt" << QVariant(-32769) << "" << err::Overflow;
    QTest::newRow("CInt not a number") << "CInt" << QVariant(QStringLiteral("abc")) << "" << err::TypeMismatch;
    // An empty string is still a string, hence a type mismatch; only the QVariant without a value
    // in the next row counts as Null.
    QTest::newRow("CInt empty text") << "CInt" << QVariant(QString()) << "" << err::TypeMismatch;
    QTest::newRow("CInt Null") << "CInt" << QVariant() << "" << err::InvalidUseOfNull;
    // True is -1, not the 1 that C++ would give.
    QTest::newRow("CInt True") << "CInt" << QVariant(true) << "-1" << 0;
    QTest::newRow("CLng big") << "CLng" << QVariant(QStringLiteral("2147483647")) << "2147483647" << 0;
    // One more than the largest 32-bit value, passed as a double because an int cannot hold it.
    QTest::newRow("CLng overflow") << "CLng" << QVariant(2147483648.0) << "" << err::Overflow;
    QTest::newRow("CStr Null") << "CStr" << QVariant() << "" << err::InvalidUseOfNull;
    QTest::newRow("CStr bool") << "CStr" << QVariant(false) << "False" << 0;
    QTest::newRow("CStr int") << "CStr" << QVariant(14) << "14" << 0;
    QTest::newRow("CStr double") << "CStr" << QVariant(1.5) << "1.5" << 0;
    QTest::newRow("CBool text true") << "CBool" << QVariant(QStringLiteral("true")) << "True" << 0;
    QTest::newRow("CBool number") << "CBool" << QVariant(QStringLiteral("0")) << "False" << 0;
    QTest::newRow("CBool junk") << "CBool" << QVariant(QStringLiteral("Yes")) << "" << err::TypeMismatch;
    QTest::newRow("CBool Null") << "CBool" << QVariant() << "" << err::InvalidUseOfNull;
    QTest::newRow("CDate iso") << "CDate" << QVariant(QStringLiteral("2026-12-18T10:30:00")) << "2026-12-18T10:30:00" << 0;
    QTest::newRow("CDate us") << "CDate" << QVariant(QStringLiteral("12/18/2026")) << "2026-12-18T00:00:00" << 0;
    // The whole part counts days from 1899-12-30 and the fraction is the time of day: 2 days lead
    // to 1900-01-01 and .5 is noon.
    QTest::newRow("CDate serial") << "CDate" << QVariant(2.5) << "1900-01-01T12:00:00" << 0;
    QTest::newRow("CDate junk") << "CDate" << QVariant(QStringLiteral("soon")) << "" << err::TypeMismatch;
    QTest::newRow("CDate Null") << "CDate" << QVariant() << "" << err::InvalidUseOfNull;
}

void tst_Variant::conversions()
{
    QFETCH(QString, fn);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QFETCH(int, error);
    int raised = 0;
    QString got;
    try {
        // A misspelt function name matches no branch and leaves the text empty with no error
        // raised, so the comparisons below fail for such a row.
        if (fn == u"CInt") got = QString::number(CInt(value));
        else if (fn == u"CLng") got = QString::number(CLng(value));
        else if (fn == u"CStr") got = CStr(value);
        else if (fn == u"CBool") got = CBool(value) ? QStringLiteral("True") : QStringLiteral("False");
        else if (fn == u"CDate") got = CDate(value).toString(Qt::ISODate);
    } catch (const VbError &e) {
        raised = e.number();
    }
    // The error number is compared first, since the text means nothing after a throw.
    QCOMPARE(raised, error);
    if (!error)
        QCOMPARE(got, expected);
}

void tst_Variant::dates()
{
    // Month, day, hour, minute and second differ from each other, so swapped fields show up, and
    // the one-digit values show missing zero padding.
    const QDateTime dt(QDate(2026, 3, 7), QTime(14, 5, 9));
    QCOMPARE(FormatDate(dt, QStringLiteral("mm/dd/yyyy")), QStringLiteral("03/07/2026"));
    QCOMPARE(FormatDate(dt, QStringLiteral("Medium Time")), QStringLiteral("02:05 PM"));
    // Minutes are "nn" here, as "mm" in the first format stands for the month.
    QCOMPARE(FormatDate(dt, QStringLiteral("hh:nn")), QStringLiteral("14:05"));
    // What General Date writes must read back as the same moment.
    QCOMPARE(ParseDateTime(FormatDate(dt, QStringLiteral("General Date"))), dt);
    QCOMPARE(ParseDateTime(FormatDate(dt.date().startOfDay(), QStringLiteral("General Date"))), dt.date().startOfDay());
    QVERIFY(!ParseDateTime(QStringLiteral("not a date")).isValid());
    // Two minutes apart but across midnight: the count is of calendar dates, not of full 24-hour
    // spans.
    QCOMPARE(DaysBetween(QDateTime(QDate(2026, 1, 1), QTime(23, 59)), QDateTime(QDate(2026, 1, 2), QTime(0, 1))), 1);
}

QTEST_GUILESS_MAIN(tst_Variant)
#include "tst_variant.moc"

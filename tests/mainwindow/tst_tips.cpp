#include <QTest>
class tst_Tips : public QObject { Q_OBJECT };
QTEST_MAIN(tst_Tips)
#include "tst_tips.moc"

// Being written; replaced before this lands.
#include <QTest>

class TestCosthistoryview final : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestCosthistoryview)
#include "tst_costhistoryview.moc"

// Being written; replaced before this lands.
#include <QTest>

class TestAppstatesections final : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestAppstatesections)
#include "tst_appstatesections.moc"

// Being written; replaced before this lands.
#include <QTest>

class TestAppstatecosts final : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestAppstatecosts)
#include "tst_appstatecosts.moc"

// Being written; replaced before this lands.
#include <QTest>

class TestResourcesview final : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestResourcesview)
#include "tst_resourcesview.moc"

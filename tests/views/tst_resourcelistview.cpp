// Being written; replaced before this lands.
#include <QTest>

class TestResourcelistview final : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestResourcelistview)
#include "tst_resourcelistview.moc"

#include "app/SkyletApp.h"
#include "models/PreviewDirectories.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Skylet"));
    QApplication::setApplicationName(QStringLiteral("Skylet"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Previews left behind by instances that crashed; nothing waits for this.
    QThreadPool::globalInstance()->start(
        [] { PreviewDirectories::removeLeftovers(QDir::tempPath()); });

    SkyletApp skylet;
    // Also decides, and keeps deciding as trays come and go, whether closing the panel quits.
    skylet.show();
    return QApplication::exec();
}

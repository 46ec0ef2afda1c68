#include "app/SkyletApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Skylet"));
    QApplication::setApplicationName(QStringLiteral("Skylet"));
    QApplication::setQuitOnLastWindowClosed(false);

    SkyletApp skylet;
    skylet.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

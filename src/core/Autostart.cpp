#include "core/Autostart.h"

#include "core/AWSProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace Autostart {

namespace {

// Desktop files are small; anything bigger is not one of ours.
constexpr qint64 maxEntrySize = 64 * 1024;

// An Exec argument: bare when it holds nothing the Exec syntax reserves, else double-quoted
// with its quoting characters escaped. Then escaped once more as a desktop-entry string value,
// where a backslash is written twice, and field codes are kept out by doubling "%".
QString execArgument(const QString& argument) {
    const auto plain = [](QChar c) {
        return c.isLetterOrNumber() || QStringLiteral("/._+-,:@").contains(c);
    };
    QString quoted;
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), plain)) {
        quoted = argument;
    } else {
        quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return quoted;
}

} // namespace

QString entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/skylet.desktop");
}

bool isEnabled(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxEntrySize)
        return false;
    const auto sections = AWSProfiles::parseINI(QString::fromUtf8(file.readAll()));
    const auto entry = sections.constFind(QStringLiteral("Desktop Entry"));
    if (entry == sections.cend())
        return false;
    return entry->value(QStringLiteral("Hidden")) != u"true" &&
           entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) != u"false";
}

QString entryText(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Skylet\n"
                          "Comment=Your AWS account from the system tray\n"
                          "Exec=") +
           execArgument(executable) +
           QStringLiteral("\n"
                          "Icon=skylet\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

bool setEnabled(const QString& path, bool enabled, const QString& executable) {
    if (!enabled) {
        QFile::remove(path);
        return !QFileInfo::exists(path);
    }
    if (executable.isEmpty() || executable.contains(u'\n') || executable.contains(u'\r'))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText(executable).toUtf8());
    return file.commit();
}

} // namespace Autostart

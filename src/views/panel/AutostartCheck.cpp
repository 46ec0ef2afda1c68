/*
 * Keeps the checkbox tied to the autostart entry on disk: a toggle writes the entry and then reads
 * it back, and each show reads it again, so the box shows what the file holds, not what was
 * clicked.
 */
#include "views/panel/AutostartCheck.h"

#include "core/Autostart.h"
#include "platform/Typography.h"

#include <QCoreApplication>
#include <QSignalBlocker>

using Typography::TextStyle;

AutostartCheck::AutostartCheck(QWidget* parent)
    : AutostartCheck(Autostart::entryPath(), QCoreApplication::applicationFilePath(), parent) {}

AutostartCheck::AutostartCheck(QString path, QString executable, QWidget* parent)
    : QCheckBox(QStringLiteral("Start at login"), parent)
    , m_path(std::move(path))
    , m_executable(std::move(executable)) {
    setFont(Typography::font(TextStyle::caption));
    setToolTip(QStringLiteral("Start Skylet when you log in to this computer"));
    connect(this, &QCheckBox::toggled, this, &AutostartCheck::apply);
    render();
}

void AutostartCheck::showEvent(QShowEvent* event) {
    render();
    QCheckBox::showEvent(event);
}

void AutostartCheck::apply(bool enabled) {
    // A write that failed leaves the box showing the file as it is.
    Autostart::setEnabled(m_path, enabled, m_executable);
    render();
}

void AutostartCheck::render() {
    // Blocked so that setting the box from the file does not fire toggled and write the entry
    // again.
    const QSignalBlocker blocker(this);
    setChecked(Autostart::isEnabled(m_path));
}

#pragma once

#include <QString>
#include <QWidget>

// The notice shown when Amazon's session-manager-plugin is missing: why it is needed, the
// install line for this computer's distribution, and "Retry".
class PluginMissingView final : public QWidget {
    Q_OBJECT

public:
    explicit PluginMissingView(const QString& osReleasePath = QStringLiteral("/etc/os-release"),
                               QWidget* parent = nullptr);

    // The line that installs the plug-in on the distribution that osReleasePath describes:
    // Amazon's .deb for the Debian and Ubuntu family, its .rpm through dnf otherwise.
    [[nodiscard]] static QString installCommand(const QString& osReleasePath);

    [[nodiscard]] const QString& command() const noexcept { return m_command; }

Q_SIGNALS:
    void retryRequested();

private:
    QString m_command;
};

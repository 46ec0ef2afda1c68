#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class AppState;

// How long the selected profile's IAM Identity Center session has left, read from the aws
// tool's token cache without running the tool. Warns once per session shortly before the end,
// and shows the profile signed out the moment the session has ended.
class SsoSessionClock final : public QObject {
    Q_OBJECT

public:
    // Collaborators, swapped by tests.
    struct Services {
        std::function<QDateTime()> now; // the system clock in UTC when null
        QString cacheDirectory;         // ~/.aws/sso/cache when empty
        QString configPath;             // the aws tool's config file when empty
    };

    // How long before the end the line turns to the warning colour and the warning goes out.
    static constexpr std::chrono::minutes warningLead{15};

    // Reads nothing until start().
    explicit SsoSessionClock(AppState& state, Services services = {}, QObject* parent = nullptr);

    // Reads the cache for the first time and keeps following it. Apart from construction so
    // that whoever shows the warning is connected first: a session that is already near its
    // end when the app starts is warned about at once.
    void start();
    // The last warning reached nobody (there was no tray to show it): the next update gives it
    // again, with the time left then.
    void warningMissed();

    // When the session ends; none for a profile without a session or without a readable cache.
    [[nodiscard]] const std::optional<QDateTime>& expiresAt() const noexcept { return m_expiresAt; }
    // "Session ends in 3 h 12 min", "Session ended"; empty when there is nothing to tell.
    [[nodiscard]] const QString& text() const noexcept { return m_text; }
    // Whether the end is at most warningLead away, or past.
    [[nodiscard]] bool warning() const noexcept { return m_warning; }

    // The line for a session with left to go; minutes are rounded up, so the line never says
    // less time than there is.
    [[nodiscard]] static QString sessionText(std::chrono::milliseconds left);

    // Reads the cache and the time again. Runs by itself each time the minute count changes.
    void update();
    // Reads which session the selected profile uses, then updates.
    void reload();

Q_SIGNALS:
    void expiresAtChanged();
    void textChanged();
    void warningChanged();
    // The session of profile ends soon. Once per session (a refreshed token is a new one), and
    // never while a sign-in runs.
    void aboutToEnd(const QString& profile, const QString& message);

private:
    void setExpiresAt(std::optional<QDateTime> expiresAt);
    void setText(QString text);
    void setWarning(bool warning);
    void schedule(std::optional<std::chrono::milliseconds> left);

    AppState& m_state;
    Services m_services;
    QTimer m_tick;
    bool m_started = false;
    QString m_profile;            // the profile the key belongs to
    std::optional<QString> m_key; // its token's cache key
    std::optional<QDateTime> m_expiresAt;
    QString m_text;
    bool m_warning = false;
    // The sessions already warned about and already ended, by cache key and expiry.
    QString m_warned;
    QString m_ended;
};

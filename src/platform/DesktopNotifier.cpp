/*
 * Sends notices to the freedesktop notification service over D-Bus and maps the server's action
 * signals back to the tags the notices carried. Before the first notice goes out, show() queues
 * notices and asks the server once for its capabilities; the reply decides whether bodies are
 * markup-escaped, and the queue is then flushed through send(). Each Notify reply gives the
 * server's id, remembered with the tag until NotificationClosed arrives, and an ActionInvoked for
 * a remembered id emits activated(). No bus, or a failed call, emits undelivered() instead.
 */
#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, service, method);
}

// The server's urgency levels: 0 low, 1 normal, 2 critical. Low ones may never pop up, and a
// settled action is worth seeing.
uchar urgencyLevel(DesktopNotifier::Urgency urgency) {
    // Information and warning both go out as normal (1); low is never sent.
    return urgency == DesktopNotifier::Urgency::critical ? 2 : 1;
}

QString iconName(DesktopNotifier::Urgency urgency) {
    switch (urgency) {
    case DesktopNotifier::Urgency::information:
        return QStringLiteral("dialog-information");
    case DesktopNotifier::Urgency::warning:
        return QStringLiteral("dialog-warning");
    case DesktopNotifier::Urgency::critical:
        return QStringLiteral("dialog-error");
    }
    // A value outside the enum gives an empty icon name.
    return {};
}

// Only the three that markup gives meaning to: servers do not all decode &quot;.
QString escapeMarkup(QString text) {
    // The ampersand is replaced first so later entities are not escaped twice: "a<b&c" becomes
    // "a&lt;b&amp;c".
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent)
    : DesktopNotifier(parent), m_bus(std::move(bus)) {
    // Without a bus no signals are connected, and show() reports every notice undelivered.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotifier::show(const Notice& notice) {
    if (!m_bus.isConnected()) {
        Q_EMIT undelivered(notice);
        return;
    }
    // Once the capability is known, whichever way, notices go out at once.
    if (m_bodyMarkup) {
        send(notice);
        return;
    }
    m_waiting << notice;
    // Only the first queued notice starts the query; later ones wait for its reply. A failed query
    // leaves the capability unknown, so the next show() asks again.
    if (m_waiting.size() > 1)
        return;
    // Bodies hold names from the user's files and the cloud: shown as they are, whether or not
    // the server reads markup.
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QStringList> reply = *done;
                // The queue is emptied before the reply is handled, so the next show() starts a
                // fresh queue.
                const QList<Notice> waiting = std::exchange(m_waiting, {});
                if (reply.isError()) {
                    for (const Notice& notice : waiting)
                        Q_EMIT undelivered(notice);
                    return;
                }
                m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                for (const Notice& notice : waiting)
                    send(notice);
            });
}

void FreedesktopNotifier::send(const Notice& notice) {
    QStringList actions;
    // An untagged notice gets no actions, since a click on it would have nothing to report.
    if (!notice.tag.isEmpty()) {
        // The default action has no button on most servers; its label is for those that do.
        actions << QLatin1String(defaultAction)
                << (notice.action.isEmpty() ? QStringLiteral("Open") : notice.action);
        if (!notice.action.isEmpty())
            actions << QLatin1String(buttonAction) << notice.action;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyLevel(notice.urgency)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("skylet"));
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Notify's arguments in order: app name, replaces id 0 for a new notice, icon, summary, body,
    // actions, hints, and an expiry of -1, the server's default.
    message << QStringLiteral("Skylet") << uint(0) << iconName(notice.urgency) << notice.title
            << (m_bodyMarkup.value_or(false) ? escapeMarkup(notice.body) : notice.body) << actions
            << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    Q_EMIT undelivered(notice);
                    return;
                }
                // Only tagged notices are remembered, under the id the server returned.
                if (!notice.tag.isEmpty())
                    m_tags.insert(reply.value(), notice.tag);
            });
}

void FreedesktopNotifier::actionInvoked(uint id, const QString& action) {
    const auto tag = m_tags.constFind(id);
    // Ids not in the map, such as other programs' notices or untagged ones, are ignored.
    if (tag == m_tags.cend())
        return;
    // A click on the body and a press of the button report the same tag; other action keys do
    // nothing.
    if (action == QLatin1String(defaultAction) || action == QLatin1String(buttonAction))
        Q_EMIT activated(*tag);
}

void FreedesktopNotifier::notificationClosed(uint id, uint /*reason*/) {
    // The tag is forgotten once the notice closes, whatever the reason.
    m_tags.remove(id);
}

#pragma once

#include "app/AppState.h"
#include "platform/Typography.h"
#include "support/FakeAws.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

// A real app state over the fake aws tool, with profile files, preferences and history in a
// temporary folder, plus ways to read a view the way a user does: by its visible texts.
class ViewHarness {
public:
    ViewHarness() {
        qputenv("AWS_CONFIG_FILE", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("AWS_SHARED_CREDENTIALS_FILE",
                m_dir.filePath(QStringLiteral("credentials")).toLocal8Bit());
        qunsetenv("AWS_REGION");
        qunsetenv("AWS_DEFAULT_REGION");
        settings = std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("prefs.ini")),
                                               QSettings::IniFormat);
    }
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;
    ~ViewHarness() {
        qunsetenv("AWS_CONFIG_FILE");
        qunsetenv("AWS_SHARED_CREDENTIALS_FILE");
    }

    void writeConfig(const QByteArray& text) const { write(QStringLiteral("config"), text); }

    // tool is where the search finds aws; none means it is not installed.
    [[nodiscard]] AppState::Services
    services(std::optional<QString> tool = FakeAws::executable()) const {
        AppState::Services services;
        services.locateAWS = [tool] { return found(tool); };
        services.settings = settings;
        services.historyURL = m_dir.filePath(QStringLiteral("history.json"));
        return services;
    }

    [[nodiscard]] std::unique_ptr<AppState>
    makeState(std::optional<QString> tool = FakeAws::executable()) const {
        return std::make_unique<AppState>(services(std::move(tool)));
    }

    // How often the sign-in was checked so far.
    [[nodiscard]] qsizetype identityChecks() const {
        qsizetype count = 0;
        for (const QStringList& call : aws.calls())
            count += call.mid(0, 2) ==
                     QStringList{QStringLiteral("sts"), QStringLiteral("get-caller-identity")};
        return count;
    }

    FakeAws aws;
    std::shared_ptr<QSettings> settings;

private:
    static QCoro::Task<std::optional<QString>> found(std::optional<QString> path) {
        co_return path;
    }

    void write(const QString& name, const QByteArray& text) const {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
};

namespace view {

// The texts a user can see in root: labels as drawn and button titles, of shown widgets only.
inline QStringList visibleTexts(const QWidget* root) {
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && !label->text().isEmpty())
            texts << label->text();
        else if (const auto* elided = qobject_cast<const ElidedLabel*>(widget))
            texts << elided->displayedText();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                 button && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// Waits until the start-up's sign-in check has an outcome, so no run is left behind when the
// test ends.
inline void settle(const AppState& state) {
    QTRY_VERIFY_WITH_TIMEOUT(state.auth().is(AuthState::Kind::failed) ||
                                 state.auth().is(AuthState::Kind::signedIn),
                             20000);
}

inline bool shows(const QWidget* root, const QString& text) {
    return visibleTexts(root).contains(text);
}

// The one widget of type W titled text, or null.
template <class W>
W* titled(const QWidget* root, const QString& text) {
    W* match = nullptr;
    for (W* widget : root->findChildren<W*>()) {
        if (widget->text() != text)
            continue;
        if (match)
            return nullptr; // ambiguous: let the test fail rather than pick one
        match = widget;
    }
    return match;
}

} // namespace view

#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"
#include "services/ResourceProviders.h"
#include "support/FakeAws.h"

#include <QFile>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(ResourceStatus)
Q_DECLARE_METATYPE(ResourceAction)
Q_DECLARE_METATYPE(QList<ResourceAction>)
Q_DECLARE_METATYPE(Resource)
Q_DECLARE_METATYPE(std::optional<Resource::Scope>)

// Readable QCOMPARE failures for resource rows.
inline char* toString(const Resource& resource) {
    QStringList actions;
    for (const ResourceAction action : resource.actions)
        actions << rawValue(action);
    const QString scope = resource.scope ? QString::number(int(resource.scope->kind)) +
                                               QLatin1Char(':') + resource.scope->value
                                         : QStringLiteral("none");
    const QString text = QStringLiteral("Resource{id=%1, name=%2, detail=%3, status=%4, "
                                        "statusText=%5, actions=[%6], scope=%7}")
                             .arg(resource.id, resource.name, resource.detail)
                             .arg(int(resource.status))
                             .arg(resource.statusText, actions.join(u','), scope);
    return qstrdup(text.toUtf8().constData());
}

namespace test {

inline QByteArray fixture(const QString& path) {
    QFile file(QStringLiteral(SKYLET_FIXTURES "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(path));
    return file.readAll();
}

// The options every context call ends with, for the profile and region of Account.
inline QStringList withAccount(QStringList arguments) {
    arguments << QStringLiteral("--profile") << QStringLiteral("dev") << QStringLiteral("--region")
              << QStringLiteral("eu-west-1") << QStringLiteral("--output")
              << QStringLiteral("json");
    return arguments;
}

// A fake tool plus a context for profile "dev" in eu-west-1 whose history records are kept.
class Account {
public:
    FakeAws aws;
    QList<HistoryEntry> entries;
    // Called after each record is kept, so a test can act between two runs.
    std::function<void(const HistoryEntry&)> afterRecord;

    [[nodiscard]] AWSContext context() {
        Runner runner{FakeAws::executable(), [this](const HistoryEntry& entry) {
                          entries << entry;
                          if (afterRecord)
                              afterRecord(entry);
                      }};
        return AWSContext{std::move(runner), QStringLiteral("dev"), QStringLiteral("eu-west-1")};
    }

    void answerFixture(const QString& name, const QString& path) const {
        aws.answer(name, fixture(path));
    }

    [[nodiscard]] QStringList historyCommands() const {
        QStringList commands;
        for (const HistoryEntry& entry : entries)
            commands << entry.command;
        return commands;
    }
};

// Maps one item of the tool's answer the way a provider maps each item of a listing.
template <class Provider, class Item>
Resource mapped(const QByteArray& json) {
    return Provider::resource(JSON::decode<Item>(json));
}

} // namespace test

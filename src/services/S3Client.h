#pragma once

#include "core/AWSContext.h"
#include "services/S3Entry.h"
#include "services/S3EntryList.h"
#include "services/S3Listing.h"
#include "services/S3Object.h"
#include "services/S3Path.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

// Lists one level of a bucket a page at a time and fetches single objects for previews, each as
// one run of the aws tool. Keeps no state between calls.
struct S3Client {
    AWSContext aws;      // runs the user asked for; recorded in the history
    AWSContext previews; // automatic previews; recorded nowhere

    static constexpr int pageSize = 1000;

    // One page of the level prefix ("" for the root); token continues a previous page.
    [[nodiscard]] QCoro::Task<S3Listing> listObjects(QString bucket, QString prefix,
                                                     std::optional<QString> token,
                                                     std::stop_token stop = {}) const;

    // The tool arguments of one page, without the account options.
    [[nodiscard]] static QStringList listArguments(const QString& bucket, const QString& prefix,
                                                   const std::optional<QString>& token);
    // The tool arguments that write one object to the local path to, without account options.
    [[nodiscard]] static QStringList getArguments(const QString& bucket, const QString& key,
                                                  const QString& to);
    // Makes the zero-byte object key, which a folder key ("name/") shows as an empty folder.
    [[nodiscard]] QCoro::Task<> putEmpty(QString bucket, QString key,
                                         std::stop_token stop = {}) const;
    [[nodiscard]] static QStringList putEmptyArguments(const QString& bucket, const QString& key);
    // Whether the tool would read value as a reference to a file or address.
    [[nodiscard]] static bool isParamFile(const QString& value) noexcept;
    // The compact JSON object for "--cli-input-json", "/" not escaped.
    [[nodiscard]] static QString inputJSON(const QMap<QString, QString>& values);

    // The address of an object, as recorded on downloaded files.
    [[nodiscard]] static QString objectURL(const QString& bucket, const QString& key);
};

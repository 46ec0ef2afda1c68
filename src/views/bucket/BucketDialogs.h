#pragma once

#include "views/bucket/SaveFlow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The questions a bucket window asks. Each shows a window-modal dialog on parent's window,
// returns at once and calls its answer only when the user made a choice; tests put in their
// own.
struct BucketDialogs {
    // What to do with names that already exist in the level an upload goes to.
    enum class Conflict { replace, skip, keepBoth };
    // Whether to stop running transfers so the window can close.
    enum class Closing { cancelTransfers, keepOpen };

    using FolderPanel = std::function<void(QWidget* parent, std::function<void(const QString&)>)>;
    using OpenPanel = std::function<void(QWidget* parent, bool folders,
                                         std::function<void(const QStringList& paths)>)>;
    using ConflictPanel = std::function<void(QWidget* parent, const QStringList& names,
                                             std::function<void(Conflict)>)>;
    // Asks for a name; problem says why a name cannot be taken (none when it can).
    using NamePanel = std::function<void(
        QWidget* parent, std::function<std::optional<QString>(const QString&)> problem,
        std::function<void(const QString&)>)>;
    using ClosingPanel =
        std::function<void(QWidget* parent, int running, std::function<void(Closing)>)>;

    SavePanel save;           // where one object goes
    FolderPanel chooseFolder; // where several objects or folders go
    OpenPanel open;           // files, or one folder, to upload
    ConflictPanel conflict;   // asked once per upload batch
    ClosingPanel closing;     // closing the window with transfers running
    NamePanel newFolder;      // the name of a new folder

    // The desktop's dialogs.
    [[nodiscard]] static BucketDialogs system();
};

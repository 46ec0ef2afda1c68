/*
 * Supplies the default save panel and the save step that works with any panel. save asks the panel
 * for a path, proposing the object's local file name, and starts a download through the browser's
 * transfers only after the user confirms. The default dialog deletes itself when closed and
 * reports the chosen path through fileSelected.
 */
#include "views/bucket/SaveFlow.h"

#include "models/BucketBrowser.h"
#include "services/S3Path.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace SaveFlow {

SavePanel fileDialog() {
    return [](QWidget* parent, const QString& name,
              std::function<void(const QString& path)> chosen) {
        // Falls back to the home folder when the platform reports no Downloads location, so the
        // dialog always opens in some folder.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        auto* dialog =
            new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("Save"), folder);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(QDir(folder).filePath(name));
        // The dialog is the connection's context, so the connection ends when the dialog deletes
        // itself on close. An empty path is dropped, so chosen only ever receives a real path.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) {
                             if (!path.isEmpty())
                                 chosen(path);
                         });
        if (parent) {
            // open() makes the dialog window-modal on parent's window and returns at once, without
            // a nested event loop.
            dialog->open();
        } else {
            // No window to attach to: bring the dialog up in front on its own.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
        }
    };
}

void save(const S3Object& object, BucketBrowser& browser, QWidget* parent, const SavePanel& panel) {
    // The window may close while the dialog is open; then nothing is downloaded.
    QPointer<BucketBrowser> target(&browser);
    // The lambda runs after save has returned, so it captures the object by value and the browser
    // only through the guard.
    panel(parent, S3Path::localFileName(object.key), [target, object](const QString& path) {
        // The QPointer reads as null once the browser is destroyed, so a dialog confirmed after
        // its window closed downloads nothing.
        if (target)
            target->transfers().downloadFile(object, path);
    });
}

} // namespace SaveFlow

/*
 * Builds the desktop version of the bucket window's questions. Each member is a lambda that
 * creates a Qt dialog on the caller's top-level window, marks it to delete itself on close, opens
 * it without blocking and passes the answer to the callback it was given. The file pickers and the
 * conflict question call back only for a real choice. The closing question calls back every time
 * it finishes, with keepOpen for anything but Cancel Transfers. Each callback is moved into a
 * connection whose context is the dialog, so it lives exactly as long as the dialog does.
 */
#include "views/bucket/BucketDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// writableLocation returns an empty string when the platform has no such folder; the home
// directory is used then, so a dialog never starts from an empty path.
QString startFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// A window-modal message box on parent's window that deletes itself.
QMessageBox* question(QWidget* parent, const QString& text, const QString& detail) {
    // Parenting to parent's top-level window ties the box to that window even when parent is a
    // nested widget; with no parent the box stands alone.
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    // The box owns itself from here: it is deleted once closed, so callers must not keep the
    // pointer past finished.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // The texts name keys, which are never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(detail);
    // WindowModal blocks only the parent's window, so other bucket windows stay usable; without a
    // parent nothing narrower exists, so the whole application is blocked.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

BucketDialogs BucketDialogs::system() {
    BucketDialogs dialogs;
    dialogs.save = SaveFlow::fileDialog();
    dialogs.chooseFolder = [](QWidget* parent, std::function<void(const QString&)> chosen) {
        auto* dialog =
            new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("Download To"),
                            startFolder(QStandardPaths::DownloadLocation));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Download"));
        // The dialog is the connection's context, so the connection and the moved callback go away
        // when the dialog deletes itself.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) {
                             // A selection that comes back empty is treated like no choice, and
                             // the callback is skipped.
                             if (!path.isEmpty())
                                 chosen(path);
                         });
        // open() returns at once; the answer arrives later through fileSelected.
        dialog->open();
    };
    dialogs.open = [](QWidget* parent, bool folders,
                      std::function<void(const QStringList&)> chosen) {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr,
                                       folders ? QStringLiteral("Upload Folder")
                                               : QStringLiteral("Upload Files"),
                                       startFolder(QStandardPaths::HomeLocation));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Directory mode returns a single folder, while ExistingFiles lets the user pick several
        // files that must already exist.
        dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
        if (folders)
            dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Upload"));
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [chosen = std::move(chosen)](const QStringList& paths) {
                             // As with the folder picker, an empty list never reaches the
                             // callback.
                             if (!paths.isEmpty())
                                 chosen(paths);
                         });
        dialog->open();
    };
    dialogs.conflict = [](QWidget* parent, const QStringList& names,
                          std::function<void(Conflict)> chosen) {
        // For one name the name is quoted, as in “a.txt” already exists; for three names the text
        // reads 3 items already exist.
        const QString text =
            names.size() == 1
                ? QStringLiteral("“%1” already exists in this folder.").arg(names.first())
                : QStringLiteral("%1 items already exist in this folder.").arg(names.size());
        QMessageBox* box = question(
            parent, text,
            QStringLiteral("Replace them, skip them, or keep both by uploading the new ones "
                           "under numbered names?"));
        // Two buttons share AcceptRole, so the answer is told apart by which button object was
        // clicked, not by its role.
        QPushButton* replace = box->addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
        QPushButton* skip = box->addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
        QPushButton* both = box->addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
        // The standard Cancel has no Conflict value: finishing through it, or through Escape,
        // matches no branch below, and chosen is not called.
        box->addButton(QMessageBox::Cancel);
        // Return picks Keep Both, the choice that overwrites nothing and drops nothing.
        box->setDefaultButton(both);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, replace, skip, both, chosen = std::move(chosen)] {
                             // clickedButton is null or Cancel when the box ends any other way;
                             // the chain below then calls nothing.
                             const QAbstractButton* clicked = box->clickedButton();
                             if (clicked == replace)
                                 chosen(Conflict::replace);
                             else if (clicked == skip)
                                 chosen(Conflict::skip);
                             else if (clicked == both)
                                 chosen(Conflict::keepBoth);
                         });
        box->open();
    };
    dialogs.closing = [](QWidget* parent, int running, std::function<void(Closing)> chosen) {
        QMessageBox* box = question(
            parent,
            running == 1 ? QStringLiteral("1 transfer is still running")
                         : QStringLiteral("%1 transfers are still running").arg(running),
            QStringLiteral("Closing the window cancels them; files being downloaded are not "
                           "kept."));
        // DestructiveRole marks the button that loses work; platforms may set it apart from the
        // others.
        QPushButton* cancel =
            box->addButton(QStringLiteral("Cancel Transfers"), QMessageBox::DestructiveRole);
        QPushButton* keep = box->addButton(QStringLiteral("Keep Open"), QMessageBox::RejectRole);
        box->setDefaultButton(keep);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, cancel, chosen = std::move(chosen)] {
                             // Any ending other than Cancel Transfers, including Escape or closing
                             // the box, answers keepOpen, so the window never closes by accident.
                             chosen(box->clickedButton() == cancel ? Closing::cancelTransfers
                                                                   : Closing::keepOpen);
                         });
        box->open();
    };
    dialogs.newFolder = [](QWidget* parent,
                           std::function<std::optional<QString>(const QString&)> problem,
                           std::function<void(const QString&)> chosen) {
        auto* dialog = new QDialog(parent ? parent->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Same modality rule as question(): only the parent window is blocked when there is a
        // parent.
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setWindowTitle(QStringLiteral("New Folder"));
        auto* column = new QVBoxLayout(dialog);
        auto* label = new QLabel(QStringLiteral("Name of the new folder:"), dialog);
        column->addWidget(label);
        auto* field = new QLineEdit(dialog);
        field->setAccessibleName(QStringLiteral("Folder name"));
        // The buddy ties the label to the field, so focus and accessibility tools treat them as a
        // pair.
        label->setBuddy(field);
        column->addWidget(field);
        auto* reason = new QLabel(dialog);
        // The reason comes from problem() and may hold any characters, so it is shown as plain
        // text.
        reason->setTextFormat(Qt::PlainText);
        reason->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(reason);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Create"));
        column->addWidget(buttons);
        // problem is asked on every edit. Create is enabled exactly when it returns no reason, and
        // the reason is shown beneath. For example, an empty field whose problem is "Enter a name"
        // shows nothing but still disables Create.
        const auto check = [field, reason, buttons, problem] {
            const std::optional<QString> why = problem(field->text());
            // An empty field is the starting state, not a mistake to point out.
            reason->setText(field->text().isEmpty() ? QString() : why.value_or(QString()));
            buttons->button(QDialogButtonBox::Ok)->setEnabled(!why);
        };
        QObject::connect(field, &QLineEdit::textChanged, dialog, check);
        // This runs once before any typing, so the starting field already has the right button
        // state.
        check();
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // Create stays disabled while problem objects, so only a name that problem accepted
        // reaches chosen. accept() then closes the dialog, which deletes it.
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                         [dialog, field, chosen = std::move(chosen)] {
                             chosen(field->text());
                             dialog->accept();
                         });
        dialog->open();
    };
    return dialogs;
}

#pragma once

#include "services/S3Entry.h"
#include "services/S3EntryList.h"
#include "views/bucket/BucketDialogs.h"

#include <QWidget>

class BucketBrowser;
class BucketRowsModel;
class CrumbBar;
class DeleteBar;
class PreviewPane;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class Spinner;
class SymbolLabel;
class TransferListView;

// One bucket level: the header with navigation, crumbs and Upload, a filter field, the table of
// folders and objects beside the preview pane (files dropped on it are uploaded), the window's
// transfers and the footer with the count and paging.
class BucketBrowserView final : public QWidget {
    Q_OBJECT

public:
    BucketBrowserView(BucketBrowser& browser, BucketDialogs dialogs, QWidget* parent = nullptr);

    // What a change of the browser's rows does: the table takes rows and selects the
    // browser's selection again by key.
    void showRows(const S3EntryList& rows);

    // The menu a right click on entry opens; the caller owns it.
    [[nodiscard]] QMenu* contextMenu(const S3Entry& entry);

    // Downloads rows: one object asks for a file name, anything else for a folder.
    void download(const QList<S3Entry>& rows);
    // Uploads local files and folders into the level prefix, asking once about names that
    // exist there already.
    void upload(const QStringList& paths, const QString& prefix);
    // Asks for a name and makes that folder in the level shown.
    void newFolder();
    // Counts what deleting rows takes and asks above the table before anything goes.
    void deleteRows(const QList<S3Entry>& rows);
    // The parts tests and benchmarks drive.
    [[nodiscard]] QTableView* table() const noexcept { return m_table; }
    [[nodiscard]] BucketRowsModel* rows() const noexcept { return m_rows; }
    [[nodiscard]] QToolButton* backButton() const noexcept { return m_back; }
    [[nodiscard]] QToolButton* upButton() const noexcept { return m_up; }
    [[nodiscard]] QToolButton* refreshButton() const noexcept { return m_refresh; }
    [[nodiscard]] QLineEdit* filterField() const noexcept { return m_filter; }
    [[nodiscard]] PreviewPane* previewPane() const noexcept { return m_pane; }
    [[nodiscard]] QToolButton* uploadButton() const noexcept { return m_upload; }
    [[nodiscard]] QToolButton* newFolderButton() const noexcept { return m_newFolder; }
    [[nodiscard]] TransferListView* transferList() const noexcept { return m_transfers; }
    // The crumb buttons, root first, collapsed ones included.
    [[nodiscard]] QList<QToolButton*> crumbs() const;
    [[nodiscard]] CrumbBar* crumbBar() const noexcept { return m_crumbBar; }
    // What the footer says about the last share link.
    [[nodiscard]] SymbolLabel* shareNote() const noexcept { return m_shareNote; }
    [[nodiscard]] DeleteBar* deleteBar() const noexcept { return m_deleteBar; }
    // The field that replaces the crumbs while the location is edited (Ctrl+L).
    [[nodiscard]] QLineEdit* locationField() const noexcept { return m_location; }
    // Edits the location: the crumbs give way to a field holding the s3:// address shown.
    void editLocation();

private:
    QWidget* makeHeader();
    QWidget* makeListing();
    QWidget* makeFooter();

    void renderNavigation();
    void endEditingLocation();
    void renderCrumbs();
    void renderListing();
    void renderRows();
    void renderFooter();
    void showSelection();
    void tableSelectionChanged();
    void showContextMenu(const QPoint& position);
    // Puts a link made on the clipboard and says until when it works.
    void showShareLink();
    [[nodiscard]] QList<S3Entry> selectedRows() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    BucketBrowser& m_browser;
    BucketDialogs m_dialogs;
    BucketRowsModel* m_rows;
    // True while the view itself moves the table's selection, so it is not written back.
    bool m_syncing = false;

    QToolButton* m_back = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_upload = nullptr;
    QToolButton* m_newFolder = nullptr;
    CrumbBar* m_crumbBar = nullptr;
    QLineEdit* m_filter = nullptr;
    QLineEdit* m_location = nullptr;
    DeleteBar* m_deleteBar = nullptr;

    QStackedWidget* m_listing = nullptr;
    QWidget* m_failedPage = nullptr;
    SymbolLabel* m_failedText = nullptr;
    QTableView* m_table = nullptr;
    Spinner* m_tableSpinner = nullptr;
    QWidget* m_blank = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_blankMore = nullptr;
    PreviewPane* m_pane = nullptr;

    QLabel* m_count = nullptr;
    Spinner* m_moreSpinner = nullptr;
    QPushButton* m_loadMore = nullptr;
    SymbolLabel* m_moreError = nullptr;
    SymbolLabel* m_actionError = nullptr;
    SymbolLabel* m_shareNote = nullptr;
    TransferListView* m_transfers = nullptr;
};

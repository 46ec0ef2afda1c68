#pragma once

#include "services/S3Entry.h"
#include "services/S3EntryList.h"
#include "views/bucket/SaveFlow.h"

#include <QWidget>

class BucketBrowser;
class BucketRowsModel;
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

// One bucket level: the header with navigation and crumbs, a filter field, the table of
// folders and objects beside the preview pane, and the footer with the count, paging and the
// last download.
class BucketBrowserView final : public QWidget {
    Q_OBJECT

public:
    BucketBrowserView(BucketBrowser& browser, SavePanel savePanel, QWidget* parent = nullptr);

    // What a change of the browser's rows does: the table takes rows and selects the
    // browser's selection again by key.
    void showRows(const S3EntryList& rows);

    // The menu a right click on entry opens; the caller owns it.
    [[nodiscard]] QMenu* contextMenu(const S3Entry& entry);

    // The parts tests and benchmarks drive.
    [[nodiscard]] QTableView* table() const noexcept { return m_table; }
    [[nodiscard]] BucketRowsModel* rows() const noexcept { return m_rows; }
    [[nodiscard]] QToolButton* backButton() const noexcept { return m_back; }
    [[nodiscard]] QToolButton* upButton() const noexcept { return m_up; }
    [[nodiscard]] QToolButton* refreshButton() const noexcept { return m_refresh; }
    [[nodiscard]] QLineEdit* filterField() const noexcept { return m_filter; }
    [[nodiscard]] PreviewPane* previewPane() const noexcept { return m_pane; }
    // The crumb buttons, root first.
    [[nodiscard]] QList<QToolButton*> crumbs() const;

private:
    QWidget* makeHeader();
    QWidget* makeListing();
    QWidget* makeFooter();

    void renderNavigation();
    void renderCrumbs();
    void renderListing();
    void renderRows();
    void renderFooter();
    void renderTransfer();
    void showSelection();
    void tableSelectionChanged();
    void showContextMenu(const QPoint& position);

    BucketBrowser& m_browser;
    SavePanel m_savePanel;
    BucketRowsModel* m_rows;
    // True while the view itself moves the table's selection, so it is not written back.
    bool m_syncing = false;

    QToolButton* m_back = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_crumbRow = nullptr;
    QHBoxLayout* m_crumbLayout = nullptr;
    QLineEdit* m_filter = nullptr;

    QStackedWidget* m_listing = nullptr;
    QWidget* m_failedPage = nullptr;
    SymbolLabel* m_failedText = nullptr;
    QTableView* m_table = nullptr;
    Spinner* m_tableSpinner = nullptr;
    QLabel* m_emptyText = nullptr;
    PreviewPane* m_pane = nullptr;

    QLabel* m_count = nullptr;
    Spinner* m_moreSpinner = nullptr;
    QPushButton* m_loadMore = nullptr;
    SymbolLabel* m_moreError = nullptr;
    Spinner* m_transferSpinner = nullptr;
    SymbolLabel* m_transferText = nullptr;
    QPushButton* m_showInFolder = nullptr;
};

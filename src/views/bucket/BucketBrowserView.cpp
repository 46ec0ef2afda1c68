/*
 * Shows one S3 bucket as a file browser. The header has back and up, breadcrumbs or an editable
 * location, profile and region, upload, new folder and refresh. Below it, a filterable and
 * sortable table of the current level sits beside a preview pane, followed by the transfer list
 * and a footer with counts, paging and messages. BucketBrowser holds the state: prefix, search,
 * entries, filter, selection and phase. This view forwards actions to it and redraws through
 * render methods wired to its change signals. The selection is mirrored both ways by key, with
 * m_syncing stopping echoes. Dialog callbacks hold a QPointer and the prefix at request time, so
 * they act on the level the user asked about.
 */
#include "views/bucket/BucketBrowserView.h"

#include "models/BucketBrowser.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "services/S3Path.h"
#include "services/S3ShareLink.h"
#include "views/bucket/BucketRowsModel.h"
#include "views/bucket/BucketText.h"
#include "views/bucket/CrumbBar.h"
#include "views/bucket/DeleteBar.h"
#include "views/bucket/PreviewPane.h"
#include "views/bucket/SymbolLabel.h"
#include "views/bucket/TransferListView.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// A thin plain horizontal rule in the palette's mid colour, used between sections.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// An icon-only button: its tooltip is also what a screen reader says, with a description of
// what it does.
QToolButton* symbolButton(const QString& symbol, const QString& tip, const QString& does,
                          const QKeySequence& keys, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The symbol is tinted with the parent's button text colour at the time the button is made.
    button->setIcon(Icons::symbol(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAccessibleDescription(does);
    button->setShortcut(keys);
    button->setAutoRaise(true);
    return button;
}

QString s3URI(const QString& bucket, const QString& key) {
    return u"s3://" + bucket + u'/' + key;
}

} // namespace

// m_rows is created in the initializer list so that makeListing can set it on the table.
BucketBrowserView::BucketBrowserView(BucketBrowser& browser, BucketDialogs dialogs, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_dialogs(std::move(dialogs))
    , m_rows(new BucketRowsModel(this)) {
    setMinimumSize(680, 360);
    auto* column = Layouts::column(this, 0);
    column->addWidget(makeHeader());
    column->addWidget(divider(this));

    auto* split = new QSplitter(Qt::Horizontal, this);
    // Neither side can be dragged to zero width; the two halves start at 500 and 360 pixels and
    // share any extra width equally.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    split->addWidget(makeListing());
    m_pane = new PreviewPane(m_browser, m_dialogs.save, split);
    split->addWidget(m_pane);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({500, 360});
    column->addWidget(split, 1);

    m_transfers = new TransferListView(m_browser.transfers(), this);
    column->addWidget(m_transfers);
    column->addWidget(divider(this));
    column->addWidget(makeFooter());

    connect(&m_browser, &BucketBrowser::backStackChanged, this,
            &BucketBrowserView::renderNavigation);
    // A new prefix changes whether back and up apply and what the crumbs show. The rows themselves
    // come through filteredEntriesChanged.
    connect(&m_browser, &BucketBrowser::prefixChanged, this, [this] {
        renderNavigation();
        renderCrumbs();
    });
    connect(&m_browser, &BucketBrowser::searchChanged, this, [this] {
        renderNavigation();
        renderCrumbs();
        renderListing();
    });
    connect(&m_browser, &BucketBrowser::phaseChanged, this, [this] {
        renderListing();
        renderFooter();
    });
    // Rows are replaced first, because renderListing decides the blank overlay from the filtered
    // entries the table now holds.
    connect(&m_browser, &BucketBrowser::filteredEntriesChanged, this, [this] {
        renderRows();
        renderListing();
    });
    connect(&m_browser, &BucketBrowser::entriesChanged, this, [this] {
        renderListing();
        renderFooter();
    });
    connect(&m_browser, &BucketBrowser::selectionChanged, this, &BucketBrowserView::showSelection);
    connect(&m_browser, &BucketBrowser::nextTokenChanged, this, [this] {
        renderListing();
        renderFooter();
    });
    connect(&m_browser, &BucketBrowser::loadingMoreChanged, this, [this] {
        renderListing();
        renderFooter();
    });
    connect(&m_browser, &BucketBrowser::moreErrorChanged, this, &BucketBrowserView::renderFooter);
    connect(&m_browser, &BucketBrowser::actionErrorChanged, this, &BucketBrowserView::renderFooter);
    // The field is set only when the browser's filter differs, because setText would fire
    // textChanged and call setFilter again.
    connect(&m_browser, &BucketBrowser::filterChanged, this, [this] {
        if (m_filter->text() != m_browser.filter())
            m_filter->setText(m_browser.filter());
    });

    // First drawing from whatever state the browser already has.
    renderNavigation();
    renderCrumbs();
    renderRows();
    renderListing();
    renderFooter();
}

QList<QToolButton*> BucketBrowserView::crumbs() const {
    return m_crumbBar->buttons();
}

// Header

QWidget* BucketBrowserView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    const QFont callout = Typography::font(TextStyle::callout);
    header->setFont(callout);

    m_back = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back"),
                          QStringLiteral("Shows the folder shown before this one"),
                          QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), header);
    // Back, up and refresh only call the browser; the redraw follows from its signals.
    connect(m_back, &QToolButton::clicked, this, [this] { m_browser.back(); });
    row->addWidget(m_back);
    m_up = symbolButton(QStringLiteral("arrow.up"), QStringLiteral("Enclosing folder"),
                        QStringLiteral("Shows the folder that holds this one"),
                        QKeySequence(Qt::CTRL | Qt::Key_Up), header);
    connect(m_up, &QToolButton::clicked, this, [this] { m_browser.up(); });
    row->addWidget(m_up);

    m_crumbBar = new CrumbBar(header);
    m_crumbBar->setAccessibleName(QStringLiteral("Path"));
    connect(m_crumbBar, &CrumbBar::crumbClicked, this,
            [this](const QString& prefix) { m_browser.open(prefix); });
    connect(m_crumbBar, &CrumbBar::editRequested, this, &BucketBrowserView::editLocation);
    row->addWidget(m_crumbBar, 1);
    m_location = new QLineEdit(header);
    m_location->setAccessibleName(QStringLiteral("Location"));
    m_location->setAccessibleDescription(
        QStringLiteral("A path such as logs/2026/, an s3:// address, or the start of keys to "
                       "list"));
    m_location->setPlaceholderText(QStringLiteral("logs/2026/ or s3://bucket/logs/"));
    m_location->hide();
    // goTo reports whether the text led somewhere; on false the field stays open.
    connect(m_location, &QLineEdit::returnPressed, this, [this] {
        // Text that leads nowhere stays for mending; the footer says why.
        if (m_browser.goTo(m_location->text()))
            endEditingLocation();
    });
    // editingFinished fires on Return as well as on focus loss. On Return the field still has
    // focus, so only focus loss closes it here and Return is left to the handler above.
    connect(m_location, &QLineEdit::editingFinished, this, [this] {
        if (!m_location->hasFocus())
            endEditingLocation();
    });
    // A widget shortcut, so Escape works only while the field has focus. It also clears the footer
    // error a failed goTo may have left.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_location);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        m_browser.clearActionError();
        endEditingLocation();
    });
    row->addWidget(m_location, 1);
    // Ctrl+L works from anywhere inside the view, including the table and the filter.
    auto* edit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    edit->setContext(Qt::WidgetWithChildrenShortcut);
    connect(edit, &QShortcut::activated, this, &BucketBrowserView::editLocation);

    const QColor secondary = Typography::textColor(Tone::secondary, palette());
    auto* profile = new SymbolLabel(header);
    profile->setSymbol(QStringLiteral("person.crop.circle"), secondary);
    profile->setText(m_browser.target().profile);
    row->addWidget(profile);
    auto* region = new SymbolLabel(header);
    region->setSymbol(QStringLiteral("globe"), secondary);
    // The bucket's own region once read; the window's until then.
    region->setText(m_browser.region());
    region->setToolTip(QStringLiteral("Region of the runs of this window"));
    // After the first regionChanged, the label shows the bucket's region and its tooltip says so.
    connect(&m_browser, &BucketBrowser::regionChanged, region, [this, region] {
        region->setText(m_browser.region());
        region->setToolTip(QStringLiteral("The bucket's region"));
    });
    row->addWidget(region);

    m_upload = new QToolButton(header);
    m_upload->setText(QStringLiteral("Upload…"));
    m_upload->setToolTip(QStringLiteral("Upload files into this folder"));
    m_upload->setAccessibleName(QStringLiteral("Upload"));
    m_upload->setAccessibleDescription(
        QStringLiteral("Uploads files, or with its menu a folder, into the folder shown"));
    m_upload->setAutoRaise(true);
    // The button's main part uploads files; its arrow opens the menu with the folder choice.
    m_upload->setPopupMode(QToolButton::MenuButtonPopup);
    auto* uploadMenu = new QMenu(m_upload);
    // The prefix is captured when the dialog opens, so the files go to the folder shown then, even
    // if the user navigates meanwhile. The QPointer drops the result if the view is gone by the
    // time the dialog answers.
    const auto pick = [this](bool folders) {
        const QString prefix = m_browser.prefix();
        QPointer<BucketBrowserView> self(this);
        m_dialogs.open(this, folders, [self, prefix](const QStringList& paths) {
            if (self)
                self->upload(paths, prefix);
        });
    };
    uploadMenu->addAction(QStringLiteral("Upload Files…"), this, [pick] { pick(false); });
    uploadMenu->addAction(QStringLiteral("Upload Folder…"), this, [pick] { pick(true); });
    m_upload->setMenu(uploadMenu);
    connect(m_upload, &QToolButton::clicked, this, [pick] { pick(false); });
    row->addWidget(m_upload);

    m_newFolder = new QToolButton(header);
    m_newFolder->setText(QStringLiteral("New Folder…"));
    m_newFolder->setToolTip(QStringLiteral("Create a folder here (Ctrl+Shift+N)"));
    m_newFolder->setAccessibleName(QStringLiteral("New Folder"));
    m_newFolder->setAccessibleDescription(
        QStringLiteral("Creates an empty folder in the folder shown"));
    m_newFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    m_newFolder->setAutoRaise(true);
    connect(m_newFolder, &QToolButton::clicked, this, &BucketBrowserView::newFolder);
    row->addWidget(m_newFolder);

    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"),
                             QStringLiteral("Lists this folder again"),
                             QKeySequence(Qt::CTRL | Qt::Key_R), header);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_browser.refresh(); });
    row->addWidget(m_refresh);

    // The keys file managers use, beside the buttons' own. Backspace in the filter field
    // edits the filter: the field takes the key first.
    const auto addKeys = [this](QList<QKeySequence> keys, auto action) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
        }
    };
    addKeys({QKeySequence(Qt::ALT | Qt::Key_Left)}, [this] { m_browser.back(); });
    addKeys({QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)},
            [this] { m_browser.up(); });
    addKeys({QKeySequence(Qt::Key_F5)}, [this] { m_browser.refresh(); });
    return header;
}

// Back needs history. Up applies at any level below the root, or while a search is active.
void BucketBrowserView::renderNavigation() {
    m_back->setEnabled(!m_browser.backStack().isEmpty());
    m_up->setEnabled(!m_browser.prefix().isEmpty() || !m_browser.search().isEmpty());
}

void BucketBrowserView::renderCrumbs() {
    // The first crumb is the bucket itself, with an empty prefix standing for the root.
    QList<CrumbBar::Crumb> crumbs{{m_browser.target().bucket, QString()}};
    for (const S3Path::Crumb& crumb : S3Path::breadcrumbs(m_browser.prefix()))
        crumbs.append({crumb.name, crumb.prefix});
    // Keys starting with some text: the text, trailing off, as the place shown.
    if (!m_browser.search().isEmpty())
        crumbs.append({m_browser.search() + u"\u2026", m_browser.prefix() + m_browser.search()});
    m_crumbBar->setCrumbs(crumbs);
}

void BucketBrowserView::editLocation() {
    m_location->setText(u"s3://" + m_browser.target().bucket + u'/' + m_browser.prefix() +
                        m_browser.search());
    m_crumbBar->hide();
    m_location->show();
    m_location->setFocus(Qt::ShortcutFocusReason);
    m_location->selectAll();
}

void BucketBrowserView::endEditingLocation() {
    // Return, focus loss and Escape can all call this, sometimes one after another; the second
    // call does nothing.
    if (m_location->isHidden())
        return;
    m_location->hide();
    m_crumbBar->show();
    // Focus goes to the table only when its page is showing; on the failed page it stays where it
    // is.
    if (m_table->isVisible())
        m_table->setFocus(Qt::OtherFocusReason);
}

// Listing

QWidget* BucketBrowserView::makeListing() {
    auto* area = new QWidget(this);
    area->setMinimumWidth(380);
    auto* column = Layouts::column(area, 0);

    m_filter = new QLineEdit(area);
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setAccessibleDescription(
        QStringLiteral("Shows only the rows whose name contains this text"));
    m_filter->setClearButtonEnabled(true);
    m_filter->addAction(Icons::symbol(QStringLiteral("magnifyingglass"),
                                      Typography::textColor(Tone::secondary, palette())),
                        QLineEdit::LeadingPosition);
    m_filter->setFrame(false);
    m_filter->setTextMargins(6, 4, 6, 4);
    // Each keystroke refilters in the browser; filteredEntriesChanged then replaces the rows.
    connect(m_filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_browser.setFilter(text); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
    // A widget shortcut: Escape clears the filter only while the filter has focus.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), m_filter);
    clear->setContext(Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, m_filter, &QLineEdit::clear);
    column->addWidget(m_filter);
    column->addWidget(divider(area));
    m_deleteBar = new DeleteBar(m_browser, area);
    column->addWidget(m_deleteBar);

    // Two pages, the failure message and the table; renderListing picks one.
    m_listing = new QStackedWidget(area);
    column->addWidget(m_listing, 1);

    // Failed first page
    m_failedPage = new QWidget(m_listing);
    {
        auto* layout = new QVBoxLayout(m_failedPage);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(10);
        layout->addStretch();
        m_failedText = new SymbolLabel(m_failedPage);
        m_failedText->setSymbol(QStringLiteral("exclamationmark.triangle"), Typography::orange());
        m_failedText->setTextColor(Typography::orange());
        m_failedText->setSelectable(true);
        m_failedText->setWordWrap(true);
        layout->addWidget(m_failedText);
        auto* retry = new QPushButton(QStringLiteral("Retry"), m_failedPage);
        Typography::makeBordered(retry);
        connect(retry, &QPushButton::clicked, this, [this] { m_browser.refresh(); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    m_listing->addWidget(m_failedPage);

    // The table with its overlay in the same cell
    auto* tablePage = new QWidget(m_listing);
    // The table, the spinner and the blank overlay share grid cell (0, 0), so the overlays are
    // drawn centred over the table.
    auto* grid = new QGridLayout(tablePage);
    grid->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableView(tablePage);
    m_table->setAccessibleName(QStringLiteral("Folders and files"));
    m_table->setAccessibleDescription(
        QStringLiteral("Double-click or press Return to open a folder or preview a file"));
    m_table->setModel(m_rows);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Files from a file manager land on the level, or on the folder row under the pointer.
    m_table->viewport()->setAcceptDrops(true);
    // eventFilter takes drags, drops and the mouse's Back button on the viewport.
    m_table->viewport()->installEventFilter(this);
    // Cells are never edited; double-click and Return are handled as activation instead.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long keys lose their middle, so both the start and the extension stay visible.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setIconSize(QSize(16, 16));
    QHeaderView* rowsHeader = m_table->verticalHeader();
    rowsHeader->hide();
    // One height for every row, so a level of 100,000 rows resets and scrolls without
    // measuring any of them.
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(QFontMetrics(m_table->font()).height() + 8);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setSectionsMovable(false);
    columns->setMinimumSectionSize(60);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setSectionResizeMode(BucketRowsModel::name, QHeaderView::Stretch);
    columns->setSectionResizeMode(BucketRowsModel::size, QHeaderView::Interactive);
    columns->setSectionResizeMode(BucketRowsModel::modified, QHeaderView::Interactive);
    // Wide enough for "Zero bytes" and "999.9 MB".
    columns->resizeSection(BucketRowsModel::size, 84);
    // Width of the modified column at start; the handler below keeps it between 100 and 220.
    columns->resizeSection(BucketRowsModel::modified, 140);
    // Size and date have upper limits; the name takes the rest.
    connect(columns, &QHeaderView::sectionResized, this, [columns](int index, int, int size) {
        // Example: dragging size to 150 snaps back to 120, and modified to 80 goes up to 100; name
        // has only the floor of 60. The corrective resize fires sectionResized again, but within
        // range, so it stops there.
        const int most = index == BucketRowsModel::size       ? 120
                         : index == BucketRowsModel::modified ? 220
                                                              : QWIDGETSIZE_MAX;
        const int least = index == BucketRowsModel::modified ? 100 : 60;
        if (size > most || size < least)
            columns->resizeSection(index, std::clamp(size, least, most));
    });
    // Header clicks sort; the rows come in by name, so that is where it starts.
    columns->setSortIndicator(BucketRowsModel::name, Qt::AscendingOrder);
    columns->setSortIndicatorShown(true);
    // Turning sorting on sorts the model at once by the indicator set just above, name ascending.
    m_table->setSortingEnabled(true);
    grid->addWidget(m_table, 0, 0);

    // Shown only while the phase is loading.
    m_tableSpinner = new Spinner(tablePage);
    grid->addWidget(m_tableSpinner, 0, 0, Qt::AlignCenter);
    // Why the table is blank: an empty level, or a filter that hides every loaded row.
    m_blank = new QWidget(tablePage);
    auto* blank = Layouts::column(m_blank, 10);
    m_emptyText = Layouts::label(QStringLiteral("This folder is empty."), m_blank);
    Typography::apply(m_emptyText, TextStyle::body, Tone::secondary);
    m_emptyText->setAlignment(Qt::AlignCenter);
    blank->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_blankMore = new QPushButton(QStringLiteral("Load More"), m_blank);
    m_blankMore->setAccessibleDescription(
        QStringLiteral("Lists the next page of this folder to search it too"));
    Typography::makeBordered(m_blankMore);
    // This button appears in the blank overlay only when the filter hides every loaded row and
    // another page exists.
    connect(m_blankMore, &QPushButton::clicked, this, [this] { m_browser.loadMore(); });
    blank->addWidget(m_blankMore, 0, Qt::AlignHCenter);
    grid->addWidget(m_blank, 0, 0, Qt::AlignCenter);
    m_listing->addWidget(tablePage);

    // Table to browser; showSelection handles the other direction.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BucketBrowserView::tableSelectionChanged);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        m_browser.activate(index.data(BucketRowsModel::keyRole).toString());
    });
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) {
        // Return on a row does what a double-click does; the double-click itself is above.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            m_browser.activate(index.data(BucketRowsModel::keyRole).toString());
    });
    connect(m_table, &QTableView::customContextMenuRequested, this,
            &BucketBrowserView::showContextMenu);
    // A widget shortcut: Delete removes rows only while the table has focus, so Delete in the
    // filter or location still edits text.
    auto* remove = new QShortcut(QKeySequence::Delete, m_table);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { deleteRows(selectedRows()); });
    return area;
}

// Failed shows the message page. Otherwise the table page shows, with the spinner while loading
// and the blank overlay when the level is empty or the filter hides every loaded row.
void BucketBrowserView::renderListing() {
    const BucketBrowser::Phase& phase = m_browser.phase();
    if (phase.isFailed()) {
        m_failedText->setText(phase.message);
        m_listing->setCurrentWidget(m_failedPage);
        return;
    }
    m_listing->setCurrentWidget(m_table->parentWidget());
    m_tableSpinner->setVisible(phase.isLoading());
    const qsizetype loaded = m_browser.entries().size();
    const bool empty = phase.isLoaded() && loaded == 0;
    const bool noMatch = phase.isLoaded() && loaded > 0 && m_browser.filteredEntries().isEmpty();
    m_blank->setVisible(empty || noMatch);
    // Example: prefix "logs/" and search "x" with nothing found read: No keys start with "logs/x".
    if (empty && !m_browser.search().isEmpty())
        m_emptyText->setText(u"No keys start with \u201c" + m_browser.prefix() +
                             m_browser.search() + u"\u201d.");
    else if (empty)
        m_emptyText->setText(QStringLiteral("This folder is empty."));
    else if (noMatch)
        m_emptyText->setText(u"No matches in " + BucketText::number(loaded) +
                             (loaded == 1 ? u" loaded item" : u" loaded items"));
    // Shown when the filter hides everything, another page exists and none is being loaded.
    m_blankMore->setVisible(noMatch && m_browser.nextToken() && !m_browser.loadingMore());
}

void BucketBrowserView::renderRows() {
    showRows(m_browser.filteredEntries());
}

void BucketBrowserView::showRows(const S3EntryList& rows) {
    // The model reset clears the table's selection and fires selectionChanged. The flag keeps
    // tableSelectionChanged from sending that empty selection to the browser.
    m_syncing = true;
    m_rows->setEntries(rows);
    m_syncing = false;
    // A reset forgets the table's selection; put the browser's back by key.
    showSelection();
    // The footer counts depend on the new filtered size.
    renderFooter();
}

// Browser to table. Keys whose rows are not shown, for example rows hidden by the filter, are
// skipped here but stay selected in the browser.
void BucketBrowserView::showSelection() {
    const QStringList& keys = m_browser.selectedKeys();
    QItemSelectionModel* model = m_table->selectionModel();
    QList<int> wanted;
    wanted.reserve(keys.size());
    for (const QString& key : keys)
        if (const int row = m_rows->rowOf(key); row >= 0)
            wanted << row;
    // Both lists are sorted, so the same set of rows compares equal whatever order the keys or the
    // selection model use.
    std::sort(wanted.begin(), wanted.end());
    QList<int> current;
    for (const QModelIndex& index : model->selectedRows())
        current << index.row();
    std::sort(current.begin(), current.end());
    // Element by element: comparing two empty lists hands memcmp null pointers.
    if (std::ranges::equal(wanted, current))
        return;
    m_syncing = true;
    QItemSelection selection;
    const int lastColumn = m_rows->columnCount() - 1;
    // Consecutive rows are merged into ranges: {2, 3, 4, 7} becomes 2–4 and 7–7, so a large
    // selection adds few ranges rather than one per row.
    for (qsizetype i = 0; i < wanted.size();) {
        qsizetype j = i;
        while (j + 1 < wanted.size() && wanted[j + 1] == wanted[j] + 1)
            ++j;
        selection.select(m_rows->index(wanted[i], 0), m_rows->index(wanted[j], lastColumn));
        i = j + 1;
    }
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!wanted.isEmpty())
        model->setCurrentIndex(m_rows->index(wanted.first(), 0), QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

// Table to browser: keys are sent in row order, which is the table's sorted display order. The
// handler is ignored while the view itself is setting the table.
void BucketBrowserView::tableSelectionChanged() {
    if (m_syncing)
        return;
    QModelIndexList selected = m_table->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList keys;
    keys.reserve(selected.size());
    for (const QModelIndex& index : std::as_const(selected))
        keys << index.data(BucketRowsModel::keyRole).toString();
    m_browser.setSelectedKeys(keys);
}

// Looks the browser's selected keys up in all loaded entries, not just the filtered ones, so
// hidden rows still count. Keys no longer loaded are dropped.
QList<S3Entry> BucketBrowserView::selectedRows() const {
    QList<S3Entry> rows;
    for (const QString& key : m_browser.selectedKeys())
        if (const S3Entry* entry = m_browser.entries().find(key))
            rows << *entry;
    return rows;
}

// Actions

void BucketBrowserView::newFolder() {
    // Without a dialog provider there is no way to ask for a name, so nothing happens.
    if (!m_dialogs.newFolder)
        return;
    const QString prefix = m_browser.prefix();
    QPointer<BucketBrowser> browser(&m_browser);
    // Checks the name rules first, then a clash with a loaded folder, and the clash only while the
    // browser is still at the same prefix. Example: at "logs/", the name "2026" clashes if
    // "logs/2026/" is loaded.
    const auto problem = [browser, prefix](const QString& name) -> std::optional<QString> {
        if (std::optional<QString> why = S3Path::folderNameProblem(name))
            return why;
        if (browser && browser->prefix() == prefix && browser->entries().find(prefix + name + u'/'))
            return u"A folder named \u201c" + name + u"\u201d already exists here.";
        return std::nullopt;
    };
    m_dialogs.newFolder(this, problem, [browser, prefix](const QString& name) {
        // The level may have changed while the dialog was open; the folder goes where asked.
        if (browser && browser->prefix() == prefix)
            browser->createFolder(name);
    });
}

void BucketBrowserView::deleteRows(const QList<S3Entry>& rows) {
    QStringList keys;
    for (const S3Entry& row : rows)
        keys << row.key;
    // An empty selection sends nothing to prepareDelete.
    if (!keys.isEmpty())
        m_browser.prepareDelete(keys);
}

// Transfers

void BucketBrowserView::download(const QList<S3Entry>& rows) {
    if (rows.isEmpty())
        return;
    // A single file goes straight to the save flow; folders and multiple rows ask for a
    // destination folder.
    if (rows.size() == 1 && rows.first().object()) {
        SaveFlow::save(*rows.first().object(), m_browser, this, m_dialogs.save);
        return;
    }
    const QString prefix = m_browser.prefix();
    // With the whole level listed, the tool can be told what to leave out instead.
    std::optional<QStringList> others;
    // The other entries are listed only when the level is fully loaded, so the list is complete.
    // Example: entries a, b, c under the prefix with b chosen give {"a", "c"}, relative to the
    // prefix. With more pages left it stays empty and downloadInto gets no exclusions.
    if (!m_browser.nextToken()) {
        QSet<QString> chosen;
        for (const S3Entry& row : rows)
            chosen.insert(row.key);
        others.emplace();
        for (const S3Entry& entry : m_browser.entries())
            if (!chosen.contains(entry.key))
                *others << entry.key.mid(prefix.size());
    }
    QPointer<BucketBrowser> browser(&m_browser);
    // Rows, prefix and exclusions are captured by value, so the download matches what was chosen
    // even if the listing changes before the folder is picked.
    m_dialogs.chooseFolder(this, [browser, prefix, rows, others](const QString& folder) {
        if (browser)
            browser->transfers().downloadInto(prefix, rows, folder, others);
    });
}

void BucketBrowserView::upload(const QStringList& paths, const QString& prefix) {
    QList<UploadItem> items;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A path whose file name part is empty, such as one ending in a slash, is skipped.
        if (info.fileName().isEmpty())
            continue;
        items.append({info.absoluteFilePath(), info.fileName(), info.isDir()});
    }
    if (items.isEmpty())
        return;
    // Only the level on show is known; a drop on a folder row goes in without asking.
    QSet<QString> existing;
    if (prefix == m_browser.prefix())
        for (const S3Entry& entry : m_browser.entries()) {
            QString name = entry.key.mid(prefix.size());
            // Folder keys end in "/", so "docs/" is stored as "docs" and clashes with a local
            // folder named docs.
            name.chop(name.endsWith(u'/') ? 1 : 0);
            existing.insert(name);
        }
    QStringList clashes;
    for (const UploadItem& item : std::as_const(items))
        if (existing.contains(item.name))
            clashes << item.name;
    QPointer<BucketBrowser> browser(&m_browser);
    // Does nothing if the browser is gone, or if every clashing item was skipped and nothing is
    // left.
    const auto send = [browser, prefix](const QList<UploadItem>& chosen) {
        if (browser && !chosen.isEmpty())
            browser->transfers().upload(prefix, chosen);
    };
    if (clashes.isEmpty()) {
        send(items);
        return;
    }
    m_dialogs.conflict(
        this, clashes, [items, existing, send](BucketDialogs::Conflict answer) mutable {
            QList<UploadItem> chosen;
            for (UploadItem item : std::as_const(items)) {
                if (existing.contains(item.name)) {
                    if (answer == BucketDialogs::Conflict::skip)
                        continue;
                    if (answer == BucketDialogs::Conflict::keepBoth)
                        item.name =
                            S3Path::keepBothName(item.name, [&existing](const QString& name) {
                                return existing.contains(name);
                            });
                }
                existing.insert(item.name);
                chosen << item;
            }
            send(chosen);
        });
}

// The Back mouse button over any part of the view except the table goes back; the table's viewport
// is handled in eventFilter.
void BucketBrowserView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        m_browser.back();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool BucketBrowserView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_table->viewport())
        return QWidget::eventFilter(watched, event);
    // The table takes every button's press; the mouse's Back button is the window's.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        m_browser.back();
        return true;
    }
    const auto localFiles = [](const QMimeData* data) {
        QStringList paths;
        if (data && data->hasUrls())
            for (const QUrl& url : data->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
        return paths;
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Accepted only while the drag carries local files and the level is loaded; returning
        // false lets the viewport handle the event as usual.
        if (localFiles(drag->mimeData()).isEmpty() || !m_browser.phase().isLoaded())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = localFiles(drop->mimeData());
        if (paths.isEmpty())
            return false;
        QString prefix = m_browser.prefix();
        // A drop on a folder row uploads into that folder, e.g. "logs/img/"; anywhere else it
        // uploads into the level shown. Only the level shown is checked for clashes in upload.
        const QModelIndex index = m_table->indexAt(drop->position().toPoint());
        if (index.isValid()) {
            const S3Entry& entry = m_rows->entryAt(index.row());
            if (entry.isFolder())
                prefix = entry.key;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        upload(paths, prefix);
        return true;
    }
    default:
        return false;
    }
}

// Context menu

QMenu* BucketBrowserView::contextMenu(const S3Entry& entry) {
    auto* menu = new QMenu(this);
    const QString key = entry.key;
    // The menu acts on the selection when the row is part of it, else on the row alone.
    QList<S3Entry> rows{entry};
    // The menu acts on the whole selection only when the clicked row is part of it.
    if (m_browser.selectedKeys().contains(key))
        rows = selectedRows();
    // Open appears for a single folder, and Preview for a single file, which is selected before it
    // is previewed.
    if (rows.size() == 1 && entry.isFolder()) {
        menu->addAction(QStringLiteral("Open"), this, [this, key] { m_browser.open(key); });
    } else if (rows.size() == 1) {
        menu->addAction(QStringLiteral("Preview"), this, [this, key] {
            m_browser.setSelection(key);
            m_browser.previewSelection(true);
        });
    }
    menu->addAction(rows.size() == 1 ? QStringLiteral("Download…")
                                     : QStringLiteral("Download %1 Items…").arg(rows.size()),
                    this, [this, rows] { download(rows); });
    menu->addSeparator();
    // Always the clicked row's address, even when the other actions act on several rows.
    menu->addAction(QStringLiteral("Copy S3 URI"), this, [this, key] {
        QGuiApplication::clipboard()->setText(s3URI(m_browser.target().bucket, key));
    });
    if (rows.size() == 1 && !entry.isFolder()) {
        QMenu* share = menu->addMenu(QStringLiteral("Copy Share Link"));
        share->setToolTipsVisible(true);
        // One item for each lifetime in S3ShareLink::lifetimes, in seconds.
        for (const int seconds : S3ShareLink::lifetimes) {
            QAction* item =
                share->addAction(QStringLiteral("For ") + BucketText::lifetime(seconds), this,
                                 [this, key, seconds] { m_browser.makeShareLink(key, seconds); });
            item->setToolTip(
                QStringLiteral("Anyone with the link can download this file until it ends"));
        }
    }
    // Last, away from the everyday commands.
    menu->addSeparator();
    QAction* remove =
        menu->addAction(rows.size() == 1 ? QStringLiteral("Delete\u2026")
                                         : QStringLiteral("Delete %1 Items\u2026").arg(rows.size()),
                        this, [this, rows] { deleteRows(rows); });
    // Shows the Delete key beside the item, the same key as the table's shortcut.
    remove->setShortcut(QKeySequence::Delete);
    return menu;
}

void BucketBrowserView::showContextMenu(const QPoint& position) {
    const QModelIndex index = m_table->indexAt(position);
    // A right-click on empty space below the rows opens no menu.
    if (!index.isValid())
        return;
    const S3Entry& entry = m_rows->entryAt(index.row());
    QMenu* menu = contextMenu(entry);
    // A new menu is built on every click, so each one deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_table->viewport()->mapToGlobal(position));
}

// Footer

QWidget* BucketBrowserView::makeFooter() {
    auto* footer = new QWidget(this);
    footer->setFont(Typography::font(TextStyle::callout));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    m_count = Layouts::label(QString(), footer);
    Typography::apply(m_count, TextStyle::callout, Tone::secondary);
    row->addWidget(m_count);
    m_moreSpinner = new Spinner(footer);
    row->addWidget(m_moreSpinner);
    m_loadMore = new QPushButton(QStringLiteral("Load More"), footer);
    Typography::makeBordered(m_loadMore);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_browser.loadMore(); });
    row->addWidget(m_loadMore);
    m_moreError = new SymbolLabel(footer);
    m_moreError->setSymbol(QStringLiteral("exclamationmark.triangle"), Typography::orange());
    m_moreError->setTextColor(Typography::orange());
    m_moreError->setSelectable(true);
    // One line that gives way rather than widening the window.
    m_moreError->textLabel()->setMinimumWidth(40);
    row->addWidget(m_moreError, 1);
    m_actionError = new SymbolLabel(footer);
    m_actionError->setSymbol(QStringLiteral("exclamationmark.triangle"), Typography::orange());
    m_actionError->setTextColor(Typography::orange());
    m_actionError->setSelectable(true);
    m_actionError->textLabel()->setMinimumWidth(40);
    row->addWidget(m_actionError, 1);
    // Hidden until the first share link is asked for.
    m_shareNote = new SymbolLabel(footer);
    m_shareNote->setSelectable(true);
    m_shareNote->textLabel()->setMinimumWidth(40);
    m_shareNote->hide();
    row->addWidget(m_shareNote, 1);
    connect(&m_browser, &BucketBrowser::shareLinkChanged, this, &BucketBrowserView::showShareLink);
    row->addStretch();

    return footer;
}

// Counts are shown only once the level is loaded. With no filter the footer gives the number of
// items; with a filter it gives the shown count of all, e.g. number(3) + " of " + items(40).
void BucketBrowserView::renderFooter() {
    const bool loaded = m_browser.phase().isLoaded();
    m_count->setVisible(loaded);
    if (loaded) {
        const qsizetype all = m_browser.entries().size();
        const qsizetype shown = m_browser.filteredEntries().size();
        // A filter of spaces alone counts as none.
        if (m_browser.filter().trimmed().isEmpty())
            m_count->setText(BucketText::items(all));
        else
            m_count->setText(BucketText::number(shown) + u" of " + BucketText::items(all));
    }
    m_moreSpinner->setVisible(m_browser.loadingMore());
    // Load More needs a next page, and the spinner takes its place while that page loads.
    m_loadMore->setVisible(!m_browser.loadingMore() && m_browser.nextToken().has_value());
    const std::optional<QString>& failed = m_browser.actionError();
    m_actionError->setVisible(failed.has_value());
    if (failed) {
        m_actionError->setText(*failed);
        // The tooltip carries the full message, since the one-line label may cut it short.
        m_actionError->setToolTip(BucketText::plainTip(*failed));
    }
    const std::optional<QString>& error = m_browser.moreError();
    m_moreError->setVisible(error.has_value());
    if (error) {
        m_moreError->setText(*error);
        m_moreError->setToolTip(BucketText::plainTip(*error));
    }
}

void BucketBrowserView::showShareLink() {
    const BucketBrowser::ShareLink& link = m_browser.shareLink();
    using Kind = BucketBrowser::ShareLink::Kind;
    // Hidden for none; the other three kinds each set symbol, colour and text.
    m_shareNote->setVisible(link.kind != Kind::none);
    const QColor secondary = Typography::textColor(Tone::secondary, palette());
    switch (link.kind) {
    case Kind::none:
        return;
    case Kind::making:
        m_shareNote->setSymbol(QStringLiteral("link"), secondary);
        m_shareNote->setTextColor(secondary);
        m_shareNote->setText(QStringLiteral("Making a share link…"));
        break;
    case Kind::ready:
        // The URL is copied to the clipboard every time shareLinkChanged arrives with a ready
        // link.
        QGuiApplication::clipboard()->setText(link.url);
        // When link.endsEarly is set, the note turns orange with a warning symbol; otherwise it
        // shows a quiet check mark.
        m_shareNote->setSymbol(link.endsEarly ? QStringLiteral("exclamationmark.triangle")
                                              : QStringLiteral("checkmark.circle.fill"),
                               link.endsEarly ? Typography::orange() : secondary);
        m_shareNote->setTextColor(link.endsEarly ? Typography::orange() : secondary);
        m_shareNote->setText(BucketText::shareLinkNote(link.endsAt, link.endsEarly,
                                                       m_browser.target().profile,
                                                       QDateTime::currentDateTimeUtc()));
        break;
    case Kind::failed:
        m_shareNote->setSymbol(QStringLiteral("xmark.octagon.fill"), Typography::red());
        m_shareNote->setTextColor(Typography::red());
        m_shareNote->setText(QStringLiteral("Couldn't make a share link: ") + link.message);
        break;
    }
    // Built from the label's current text, so the tooltip always matches what the note shows.
    m_shareNote->setToolTip(BucketText::plainTip(m_shareNote->textLabel()->text()));
}

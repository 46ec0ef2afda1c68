/*
 * Builds the Find Accounts window for one profile. It asks AppState for the aws runner, creates an
 * AccountFinder, and lays out: a status row, a search field, the account table, a region field, a
 * preview of the config text to append, the profiles already added, and the Add button. The finder
 * holds the state. The window forwards user input to the finder's slots and redraws from its
 * getters in renderStatus, renderAdditions and renderAdded, each wired to the finder signals it
 * depends on and called once before start(). When the aws tool is missing, the constructor stops
 * after one message, m_finder stays null, and no other widget is built.
 */
#include "views/accounts/AccountsWindow.h"

#include "models/AccountFinder.h"
#include "models/AppState.h"
#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/accounts/AccountRowsModel.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using Typography::TextStyle;
using Typography::Tone;

namespace {

// Shortens a path under the home folder for display: with home "/home/me", "/home/me/.aws/config"
// becomes "~/.aws/config". Checking home plus a slash keeps "/home/me2/x" from matching.
QString homeRelative(const QString& path) {
    const QString home = QDir::homePath();
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Plain text, so finder messages containing < or & show literally; selectable, so an error can be
// copied.
QLabel* wrappingLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AccountsWindow::AccountsWindow(AppState& state, QString profile, AccountFinder::Services services,
                               QWidget* parent)
    : QWidget(parent), m_state(state), m_profile(std::move(profile)) {
    setWindowTitle(u"Find Accounts — %1"_s.arg(m_profile));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    const auto contexts = m_state.contexts(m_profile, m_state.region());
    // The early return leaves every widget pointer and m_finder null; no render method is
    // connected yet, so none of them can run.
    if (!contexts) {
        auto* missing = wrappingLabel(this);
        missing->setText(u"The aws tool was not found, so no accounts can be listed."_s);
        layout->addWidget(missing);
        layout->addStretch();
        return;
    }
    // Set before the finder is built, because the finder takes the services by value when it is
    // constructed.
    services.runner = contexts->recorded.runner;
    m_finder = new AccountFinder(m_profile, std::move(services), this);

    auto* title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    title->setText(m_finder->sessionName().isEmpty()
                       ? u"Accounts of %1"_s.arg(m_profile)
                       : u"Accounts you reach through %1"_s.arg(m_finder->sessionName()));
    Typography::apply(title, TextStyle::headline);
    layout->addWidget(title);
    // Has to come after m_finder exists: makeStatusRow connects its buttons to the finder's slots.
    layout->addWidget(makeStatusRow());

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(u"Search by account name, ID, role or profile"_s);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::symbol(u"magnifyingglass"_s, Typography::textColor(Tone::secondary)),
                        QLineEdit::LeadingPosition);
    m_search->setAccessibleName(u"Search accounts"_s);
    // Each keystroke refilters in the finder; its visibleChanged then reaches the model's queued
    // reset and renderAdditions.
    connect(m_search, &QLineEdit::textChanged, m_finder, &AccountFinder::setFilter);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search, 1);
    m_tickAll = new QPushButton(u"Tick All Shown"_s, this);
    // A toggle: when every shown row is already ticked it unticks them all, otherwise it ticks
    // them all. renderAdditions switches the label to match.
    connect(m_tickAll, &QPushButton::clicked, this,
            [this] { m_finder->setShownPicked(!m_finder->allShownPicked()); });
    // A new filter changes which rows are shown, so whether all shown rows are ticked, and the
    // label, have to be recomputed.
    connect(m_finder, &AccountFinder::visibleChanged, this, &AccountsWindow::renderAdditions);
    searchRow->addWidget(m_tickAll);
    layout->addLayout(searchRow);

    m_rows = new AccountRowsModel(*m_finder, this);
    m_table = new QTableView(this);
    m_table->setModel(m_rows);
    m_table->setAccessibleName(u"Accounts and roles"_s);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only cells the model flags as editable open an editor, so this reaches the profile name of
    // ticked rows alone.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed heights: a list of hundreds of rows never measures each one.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed row height from the font plus 10 pixels of padding.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    auto* header = m_table->horizontalHeader();
    header->setSectionResizeMode(AccountRowsModel::account, QHeaderView::Interactive);
    header->setSectionResizeMode(AccountRowsModel::accountId, QHeaderView::Interactive);
    header->setSectionResizeMode(AccountRowsModel::role, QHeaderView::Interactive);
    // The profile column takes whatever width the three sized columns leave.
    header->setStretchLastSection(true);
    header->resizeSection(AccountRowsModel::account, 220);
    header->resizeSection(AccountRowsModel::accountId, 120);
    header->resizeSection(AccountRowsModel::role, 170);
    header->setHighlightSections(false);
    // Space ticks the selected row, as in a list of check boxes.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) {
        // Whatever column was activated, the tick box in the account column of that row is
        // toggled. Rows without a pickable pair are left alone.
        const QModelIndex box = m_rows->index(index.row(), AccountRowsModel::account);
        if (box.flags() & Qt::ItemIsUserCheckable)
            m_rows->setData(box,
                            box.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked
                                                                                : Qt::Checked,
                            Qt::CheckStateRole);
    });
    // A reset while roles arrive keeps the user's place in the list; a new search starts at
    // the top of what it found. The search's reset is queued before the flag is cleared.
    connect(m_rows, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_scroll = m_table->verticalScrollBar()->value(); });
    // Existing example: scrolled to 400 while roles arrive, the reset puts the list back at 400;
    // after typing in the search it goes to 0.
    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
        // Laid out now, so the place is not clamped to the old rows' range later.
        m_table->doItemsLayout();
        m_table->verticalScrollBar()->setValue(m_searched ? 0 : m_scroll);
    });
    // Connected after the finder's own textChanged connection, so Qt runs setFilter first and this
    // handler second.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_searched = true;
        QMetaObject::invokeMethod(
            this, [this] { m_searched = false; }, Qt::QueuedConnection);
    });
    layout->addWidget(m_table, 1);

    auto* regionRow = new QHBoxLayout;
    auto* regionLabel = new QLabel(u"Region of the new profiles:"_s, this);
    // Starts from the finder's region. renderAdditions copies the finder's value back only while
    // the field is not focused, so typing is never overwritten.
    m_region = new QLineEdit(m_finder->region(), this);
    m_region->setPlaceholderText(u"none"_s);
    m_region->setMaximumWidth(160);
    m_region->setAccessibleName(u"Region of the new profiles"_s);
    regionLabel->setBuddy(m_region);
    // textEdited rather than textChanged, so the setText calls in renderAdditions do not feed the
    // value back into setRegion.
    connect(m_region, &QLineEdit::textEdited, m_finder, &AccountFinder::setRegion);
    regionRow->addWidget(regionLabel);
    regionRow->addWidget(m_region);
    regionRow->addStretch();
    layout->addLayout(regionRow);

    m_previewTitle = new QLabel(this);
    m_previewTitle->setTextFormat(Qt::PlainText);
    Typography::apply(m_previewTitle, TextStyle::callout, Tone::secondary);
    layout->addWidget(m_previewTitle);
    m_preview = new QPlainTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Eight text lines tall, whatever the length of the preview.
    m_preview->setFixedHeight(fontMetrics().height() * 8);
    m_preview->setAccessibleName(u"Text to append"_s);
    m_preview->setPlaceholderText(u"Tick accounts and roles above; the text Skylet appends "
                                  "shows here."_s);
    layout->addWidget(m_preview);

    layout->addWidget(makeAddedRow());

    auto* buttons = new QHBoxLayout;
    m_notice = wrappingLabel(this);
    Typography::apply(m_notice, TextStyle::callout, Tone::secondary);
    m_blocker = wrappingLabel(this);
    Typography::apply(m_blocker, TextStyle::callout, Tone::secondary);
    auto* messages = new QVBoxLayout;
    messages->addWidget(m_notice);
    messages->addWidget(m_blocker);
    buttons->addLayout(messages, 1);
    auto* close = new QPushButton(u"Close"_s, this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    m_add = new QPushButton(this);
    Typography::makeProminent(m_add);
    // Greyed while something blocks it, so a filled button always means it can be clicked.
    m_add->setStyleSheet(m_add->styleSheet() +
                         u"QPushButton:disabled { background: palette(button); "
                         "color: palette(mid); border-color: palette(mid); }"_s);
    // Return anywhere in the window presses Add, subject to its enabled state.
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, m_finder, &AccountFinder::add);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    connect(m_finder, &AccountFinder::phaseChanged, this, &AccountsWindow::renderStatus);
    connect(m_finder, &AccountFinder::errorChanged, this, &AccountsWindow::renderStatus);
    connect(m_finder, &AccountFinder::progressChanged, this, &AccountsWindow::renderStatus);
    connect(m_finder, &AccountFinder::configProblemChanged, this, &AccountsWindow::renderStatus);
    connect(m_finder, &AccountFinder::additionsChanged, this, &AccountsWindow::renderAdditions);
    connect(m_finder, &AccountFinder::writingChanged, this, &AccountsWindow::renderAdditions);
    connect(m_finder, &AccountFinder::writingChanged, this, &AccountsWindow::renderAdded);
    connect(m_finder, &AccountFinder::addedProfilesChanged, this, &AccountsWindow::renderAdded);
    connect(m_finder, &AccountFinder::noticeChanged, this,
            [this] { m_notice->setText(m_finder->notice()); });
    // After a write, AppState rereads the profiles so the rest of the application sees the added
    // or removed ones.
    connect(m_finder, &AccountFinder::configWritten, this, [this] { m_state.reloadProfiles(); });
    // Drawn once before start(), so labels, button states and the preview are correct before the
    // finder emits anything.
    renderStatus();
    renderAdditions();
    renderAdded();
    m_finder->start();
}

AccountsWindow::~AccountsWindow() = default;

// Builds the status line. renderStatus decides which of Retry and Cancel is visible. Retry simply
// calls start() again.
QWidget* AccountsWindow::makeStatusRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_status = wrappingLabel(row);
    layout->addWidget(m_status, 1);
    m_retry = new QPushButton(u"Retry"_s, row);
    connect(m_retry, &QPushButton::clicked, m_finder, &AccountFinder::start);
    layout->addWidget(m_retry);
    m_cancel = new QPushButton(u"Cancel"_s, row);
    connect(m_cancel, &QPushButton::clicked, m_finder, &AccountFinder::cancel);
    layout->addWidget(m_cancel);
    return row;
}

// Builds the picker of profiles the finder reports as added, with the two-click Remove button
// beside it.
QWidget* AccountsWindow::makeAddedRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(u"Added by Skylet:"_s, row);
    layout->addWidget(label);
    m_added = new QComboBox(row);
    m_added->setAccessibleName(u"Profiles added by Skylet"_s);
    // Keeps the combo wide enough for about 24 characters even when it is empty.
    m_added->setMinimumContentsLength(24);
    label->setBuddy(m_added);
    layout->addWidget(m_added);
    m_remove = new QPushButton(u"Remove"_s, row);
    connect(m_remove, &QPushButton::clicked, this, &AccountsWindow::removeClicked);
    // Another choice asks again.
    connect(m_added, &QComboBox::currentTextChanged, this, [this] {
        m_confirming.clear();
        m_remove->setText(u"Remove"_s);
    });
    layout->addWidget(m_remove);
    layout->addStretch();
    return row;
}

// Example: with "dev" chosen, the first click stores "dev" and relabels the button as a question;
// a second click with "dev" still chosen removes it and restores the label. Choosing another entry
// in between clears the stored name.
void AccountsWindow::removeClicked() {
    const QString name = m_added->currentText();
    if (name.isEmpty())
        return;
    // Confirmed in place: the first click asks, the second removes.
    if (m_confirming != name) {
        m_confirming = name;
        m_remove->setText(u"Remove %1 from the config?"_s.arg(name));
        return;
    }
    m_confirming.clear();
    m_remove->setText(u"Remove"_s);
    m_finder->remove(name);
}

// Sets the status text for the finder's phase. Failed shows the error in red with Retry; Cancel
// shows only during sign-in and the two loading phases. The call to renderAdditions at the end
// also redraws the Add button and the blocker on every status change.
void AccountsWindow::renderStatus() {
    using Phase = AccountFinder::Phase;
    QString text;
    bool failed = false;
    switch (m_finder->phase()) {
    case Phase::idle:
        break;
    case Phase::signingIn:
        text = u"Signing in to %1… finish in your browser."_s.arg(m_finder->sessionName());
        break;
    case Phase::loadingAccounts:
        text = u"Listing accounts…"_s;
        break;
    case Phase::loadingRoles:
        // For example "Reading roles: 3 of 12 accounts".
        text = u"Reading roles: %1 of %2 accounts"_s.arg(m_finder->rolesRead())
                   .arg(m_finder->accountCount());
        break;
    case Phase::ready:
        // Exactly one account takes the singular; 0 takes "0 accounts".
        text = m_finder->accountCount() == 1 ? u"1 account"_s
                                             : u"%1 accounts"_s.arg(m_finder->accountCount());
        break;
    case Phase::failed:
        text = m_finder->error();
        failed = true;
        break;
    }
    m_status->setText(text);
    if (failed)
        Typography::setForeground(m_status, Typography::red());
    else
        Typography::setForeground(m_status, Typography::textColor(Tone::secondary));
    m_retry->setVisible(failed);
    const Phase phase = m_finder->phase();
    m_cancel->setVisible(phase == Phase::signingIn || phase == Phase::loadingAccounts ||
                         phase == Phase::loadingRoles);
    renderAdditions();
}

// Redraws everything that depends on the ticked pairs: the Tick All label, the Add button's text
// and enabled state, the blocker message, the preview title and text, and the region field.
void AccountsWindow::renderAdditions() {
    const qsizetype count = m_finder->pickedCount();
    m_tickAll->setText(m_finder->allShownPicked() ? u"Untick All Shown"_s : u"Tick All Shown"_s);
    // Example: 0 gives "Add Profiles", 1 gives "Add 1 Profile", 5 gives "Add 5 Profiles".
    m_add->setText(count == 1   ? u"Add 1 Profile"_s
                   : count == 0 ? u"Add Profiles"_s
                                : u"Add %1 Profiles"_s.arg(count));
    const QString blocker = m_finder->addBlocker();
    // Enabled only when the finder names no blocker and no write is in progress.
    m_add->setEnabled(blocker.isEmpty() && !m_finder->isWriting());
    // Ticking is the obvious next step; only real problems are spelled out.
    m_blocker->setText(count == 0 && m_finder->configProblem().isEmpty() ? QString() : blocker);
    Typography::setForeground(m_blocker, Typography::red());
    // Hidden when empty, so the label takes no room in the layout.
    m_blocker->setVisible(!m_blocker->text().isEmpty());
    m_previewTitle->setText(
        u"Text to append to %1:"_s.arg(homeRelative(QDir::cleanPath(m_finder->configPath()))));
    const QString text = m_finder->additionText();
    // Compared first, so a redraw that changes nothing does not replace the text and lose the
    // user's selection or scroll position in it.
    if (m_preview->toPlainText() != text)
        m_preview->setPlainText(text);
    // Follows the finder's region, except while the user is typing in the field.
    if (m_region->text() != m_finder->region() && !m_region->hasFocus())
        m_region->setText(m_finder->region());
}

// Rebuilds the combo from the finder's added profiles and keeps the current choice by name. If
// that name is gone, findText gives -1 and the choice falls back to index 0. Clearing changes the
// current text, so each rebuild also resets a pending Remove question.
void AccountsWindow::renderAdded() {
    const QString current = m_added->currentText();
    m_added->clear();
    m_added->addItems(m_finder->addedProfiles());
    m_added->setCurrentIndex(std::max(0, m_added->findText(current)));
    const bool any = !m_finder->addedProfiles().isEmpty();
    m_added->setEnabled(any);
    // Removing is blocked while a write is in progress or while the config has a problem, and when
    // there is nothing to remove.
    m_remove->setEnabled(any && !m_finder->isWriting() && m_finder->configProblem().isEmpty());
    if (!any)
        m_added->setPlaceholderText(u"none yet"_s);
}

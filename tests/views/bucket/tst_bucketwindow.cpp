/*
 * Drives a BucketWindow through Qt Test, with every command-line call answered by the harness's
 * fake aws tool rather than the network. Each test registers canned answers keyed by command name,
 * then calls open(). open() installs dialog callbacks that record what they were asked and reply
 * at once, builds the window and waits for its first listing. Tests then click, type or emit
 * signals and check the widgets, the BucketBrowser model and the calls the fake recorded. init()
 * builds a fresh harness and AppState for each test, and cleanup() tears the window down before
 * the state. Some tests also write shell scripts or body files into the folder named by
 * FAKE_AWS_ANSWERS, to make a command slow, print progress or write its target file.
 */
#include "core/Formatting.h"
#include "models/AppState.h"
#include "models/BucketBrowser.h"
#include "platform/PreviewView.h"
#include "platform/Typography.h"
#include "support/AccessibleWalk.h"
#include "support/EnvironmentGuard.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/bucket/BucketBrowserView.h"
#include "views/bucket/BucketRowsModel.h"
#include "views/bucket/BucketText.h"
#include "views/bucket/BucketWindow.h"
#include "views/bucket/CrumbBar.h"
#include "views/bucket/DeleteBar.h"
#include "views/bucket/PreviewPane.h"
#include "views/bucket/SymbolLabel.h"
#include "views/bucket/TransferListView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using view::shows;

namespace {

// A listed object for page(): a key and a byte size. The size defaults to 100, so tests that only
// care about names can give a key alone, as in {u"a.txt"_s}.
struct Object {
    QString key;
    qint64 size = 100;
};

// One page of "s3api list-objects-v2" as the tool prints it.
QByteArray page(const QStringList& folders, const QList<Object>& objects,
                const QString& token = {}) {
    QJsonObject answer;
    QJsonArray prefixes;
    // Each folder becomes a {"Prefix": folder} entry and keeps its trailing slash, which is how
    // rows are later found by key, such as "photos/".
    for (const QString& folder : folders)
        prefixes.append(QJsonObject{{u"Prefix"_s, folder}});
    QJsonArray contents;
    for (const Object& object : objects)
        contents.append(QJsonObject{{u"Key"_s, object.key},
                                    {u"Size"_s, object.size},
                                    {u"LastModified"_s, u"2026-01-15T10:30:00+00:00"_s},
                                    {u"StorageClass"_s, u"STANDARD"_s}});
    // Empty lists are left out entirely rather than sent as empty arrays, so the view also meets
    // pages that lack either key.
    if (!prefixes.isEmpty())
        answer.insert(u"CommonPrefixes"_s, prefixes);
    if (!contents.isEmpty())
        answer.insert(u"Contents"_s, contents);
    // IsTruncated follows the token: a non-empty token makes a truncated page that carries
    // NextContinuationToken. Only then do the tests expect Load More to show.
    answer.insert(u"IsTruncated"_s, !token.isEmpty());
    if (!token.isEmpty())
        answer.insert(u"NextContinuationToken"_s, token);
    return QJsonDocument(answer).toJson();
}

// Command names as the fake tool keys its answers: the command words joined by a dash. The same
// names are used to build script and body file names.
const QString listing = u"s3api-list-objects-v2"_s;
const QString getObject = u"s3api-get-object"_s;
// The window under test: the bucket, then "dev", which share-link notes name as the profile, then
// the region the header shows until get-bucket-location answers.
const BucketTarget target{u"my-bucket"_s, u"dev"_s, u"eu-west-1"_s};

} // namespace

// QTest runs each private slot as one test, in declaration order, with init() before it and
// cleanup() after it. The members below collect what the dialog callbacks were asked, so a test
// can check the questions alongside their effects.
class TestBucketWindow : public QObject {
    Q_OBJECT

private:
    // Declared harness, state, window, so implicit destruction runs window first. cleanup() also
    // resets them explicitly in that same order.
    std::unique_ptr<ViewHarness> m_harness;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<BucketWindow> m_window;
    // Lives for the whole run and is checked once in initTestCase. Files chosen through the save
    // and folder callbacks land here and are not removed between tests.
    QTemporaryDir m_downloads;
    QStringList m_proposed; // names the save panel was asked to propose
    QStringList m_picked;   // what the open panel answers
    // One entry per open-panel request: true when folders were asked for, false for files.
    QList<bool> m_openedFolders;
    QStringList m_clashes; // names the conflict question listed
    // Reply of the conflict callback. Keep Both yields renamed keys such as "a (2).txt". init()
    // does not reset it, so it keeps whatever value the last test set.
    BucketDialogs::Conflict m_conflictAnswer = BucketDialogs::Conflict::keepBoth;
    // The running-transfer count the close question was given, one entry each time it was asked.
    QList<int> m_closingAsked;
    QStringList m_nameProblems; // what the name dialog was told of "", "a/b", "old", "new"
    // Reply of the close question. Like m_conflictAnswer, init() leaves it as the last test set
    // it; closingWithTransfersAsks ends with cancelTransfers.
    BucketDialogs::Closing m_closingAnswer = BucketDialogs::Closing::keepOpen;

    // Opens the window on a level answered by answer and waits for its first page.
    void open(const QByteArray& answer, int exitCode = 0, const QByteArray& error = {}) {
        // The listing answer is registered before the window is built, so the first listing finds
        // it. Giving an exit code and error text instead lets a test open on a failed first
        // listing.
        m_harness->aws.answer(listing, answer, exitCode, error);
        // Every dialog is a callback that answers synchronously, so an action that opens a panel
        // has its choice made before the click returns.
        BucketDialogs dialogs;
        // Saves under the proposed name inside m_downloads, so m_proposed shows exactly the name
        // the window suggested.
        dialogs.save = [this](QWidget*, const QString& name,
                              std::function<void(const QString&)> chosen) {
            m_proposed << name;
            chosen(m_downloads.filePath(name));
        };
        // Always answers with the downloads folder, which severalRowsDownloadIntoAFolder checks as
        // the copy's target directory.
        dialogs.chooseFolder = [this](QWidget*, std::function<void(const QString&)> chosen) {
            chosen(m_downloads.path());
        };
        // Answers with m_picked whatever kind of panel was requested. Only the requested kind is
        // recorded, in m_openedFolders.
        dialogs.open = [this](QWidget*, bool folders,
                              std::function<void(const QStringList&)> chosen) {
            m_openedFolders << folders;
            chosen(m_picked);
        };
        // Records every clashing name and applies m_conflictAnswer to all of them at once.
        dialogs.conflict = [this](QWidget*, const QStringList& names,
                                  std::function<void(BucketDialogs::Conflict)> chosen) {
            m_clashes << names;
            chosen(m_conflictAnswer);
        };
        dialogs.closing = [this](QWidget*, int running,
                                 std::function<void(BucketDialogs::Closing)> chosen) {
            m_closingAsked << running;
            chosen(m_closingAnswer);
        };
        // Runs the window's name check on four probes and stores an empty string where it reports
        // no problem, so the list always has four entries in probe order. It then always chooses
        // "new".
        dialogs.newFolder = [this](QWidget*,
                                   std::function<std::optional<QString>(const QString&)> problem,
                                   std::function<void(const QString&)> chosen) {
            m_nameProblems.clear();
            for (const QString& name : {u""_s, u"a/b"_s, u"old"_s, u"new"_s})
                m_nameProblems << problem(name).value_or(QString());
            chosen(u"new"_s);
        };
        // The window is built on the shared AppState with the recorded dialogs. cleanup() resets
        // the window before the state.
        m_window = std::make_unique<BucketWindow>(*m_state, target, dialogs);
        // A fixed size keeps the crumb and table layout repeatable across tests; some tests resize
        // again afterwards.
        m_window->resize(900, 560);
        m_window->show();
        // Waits for browser() to exist and its phase to leave loading, up to 20 seconds. A failed
        // first listing also ends the wait, which failedListingRetries and the listing-failed
        // accessibility row rely on.
        QTRY_VERIFY_WITH_TIMEOUT(browser() && !browser()->phase().isLoading(), 20000);
    }

    // Each accessor goes through m_window, so none may be used before open().
    BucketBrowser* browser() const { return m_window->browser(); }
    BucketBrowserView* view() const { return m_window->browserView(); }
    QTableView* table() const { return view()->table(); }
    PreviewPane* pane() const { return view()->previewPane(); }

    // Row of a key in the view's rows model; a negative row means the key is absent, as select()
    // checks.
    int rowOf(const QString& key) const { return view()->rows()->rowOf(key); }

    // Makes the key's row current and the only selected row, as a click would, so the browser's
    // selection and preview react. QVERIFY here only returns from this helper, so the calling test
    // carries on after a failure is recorded.
    void select(const QString& key) {
        const int row = rowOf(key);
        QVERIFY(row >= 0);
        table()->selectionModel()->setCurrentIndex(view()->rows()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    }

    QString selectedKey() const {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        // Empty unless exactly one row is selected, so several selected rows and no selection read
        // the same.
        return rows.size() == 1 ? rows.first().data(BucketRowsModel::keyRole).toString()
                                : QString();
    }

    // Writes name.sh into the fake tool's answers folder, for commands that must run a while,
    // print progress or write a file. The file stays until removed;
    // previewDownloadShowsProgressAndCancels deletes its script before answering the same command
    // again.
    void script(const QString& name, const QByteArray& text) const {
        QFile file(qEnvironmentVariable("FAKE_AWS_ANSWERS") + u'/' + name + u".sh"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A drop of urls on the table at position, as a file manager sends it.
    void drop(const QList<QUrl>& urls, const QPoint& position) const {
        // The mime data lives on the stack, which works because sendEvent delivers each event
        // synchronously before returning.
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = table()->viewport();
        // Enter, move and drop are sent in the order a real drag delivers them, and each must be
        // accepted. A view that refused the enter or the move fails here, before the drop.
        QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QVERIFY(move.isAccepted());
        QDropEvent dropped(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        QVERIFY(dropped.isAccepted());
    }

    // Counts list-objects-v2 runs among every call the fake recorded, matched on the first two
    // arguments. Tests compare it before and after an action to see that exactly one listing ran.
    int listCalls() const {
        int count = 0;
        for (const QStringList& call : m_harness->aws.calls())
            count += call.mid(0, 2) == QStringList{u"s3api"_s, u"list-objects-v2"_s};
        return count;
    }

    // The one shown button with this title.
    QPushButton* visibleButton(const QString& text) const {
        QPushButton* match = nullptr;
        for (QPushButton* button : m_window->findChildren<QPushButton*>()) {
            if (button->text() != text || !button->isVisible())
                continue;
            if (match)
                return nullptr;
            match = button;
        }
        return match;
    }

    // What a user sees of the path: every crumb shown, with a size, and drawn inside the
    // window and inside the strip that holds the crumbs.
    QString crumbsUnseen() const {
        const QList<QToolButton*> crumbs = view()->crumbs();
        if (crumbs.isEmpty())
            return u"no crumbs"_s;
        QStringList unseen;
        for (QToolButton* crumb : crumbs) {
            // The crumb's origin is mapped into window coordinates so its rectangle can be tested
            // against the window's own rect.
            const QRect inWindow(crumb->mapTo(m_window.get(), QPoint(0, 0)), crumb->size());
            if (!crumb->isVisible() || crumb->width() <= 0 || crumb->height() <= 0 ||
                !m_window->rect().contains(inWindow) || crumb->visibleRegion().isEmpty())
                unseen << crumb->text() + u" at "_s + QString::number(inWindow.x()) + u","_s +
                              QString::number(inWindow.y()) + u" "_s +
                              QString::number(inWindow.width()) + u"x"_s +
                              QString::number(inWindow.height());
        }
        return unseen.join(u"; "_s);
    }

    // A tooltip's text as drawn: rich text is rendered, plain text shown as it stands.
    static QString tipAsShown(const QString& tip) {
        // Uses the same rich-text guess a tooltip makes. A tip holding the raw name "<b>x.csv"
        // would render as a bold "x.csv" and fail the comparison; an escaped tip renders back to
        // "<b>x.csv".
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    }

    // Reads keys from the model the table displays, not from view()->rows(), so the list follows
    // the order the user sees.
    QStringList shownKeys() const {
        QStringList keys;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            keys << table()->model()->index(row, 0).data(BucketRowsModel::keyRole).toString();
        return keys;
    }

    // Separators come out as an em dash, so a menu's whole layout compares as one list.
    static QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? u"—"_s : action->text());
        return texts;
    }

public Q_SLOTS:
    // Stands in for the desktop's handlers of every scheme a link may name.
    void openedUrl(const QUrl& url) { m_opened << url; }

private:
    QList<QUrl> m_opened;

private Q_SLOTS:
    void initTestCase() {
        // Pins the default locale to US English so size and count texts such as "12.4 MB" compare
        // exactly. Tests that need another locale set LC_ALL through EnvironmentGuard instead.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(m_downloads.isValid());
    }

    // Every test starts from a fresh harness with caller identity and bucket location answered up
    // front. The location matches target's region, so the header shows eu-west-1 unless a test
    // overrides it.
    void init() {
        m_harness = std::make_unique<ViewHarness>();
        m_harness->aws.answer(
            u"sts-get-caller-identity"_s,
            R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/dev"})");
        // The bucket lives in the window's region unless a test says otherwise.
        m_harness->aws.answer(u"s3api-get-bucket-location"_s,
                              "{\"LocationConstraint\":\"eu-west-1\"}");
        // The state is made after the answers are registered, so whatever it asks the fake tool
        // finds them.
        m_state = m_harness->makeState();
        // The recorded dialog traffic is cleared per test; the answer members and m_nameProblems
        // are not reset here.
        m_proposed.clear();
        m_picked.clear();
        m_openedFolders.clear();
        m_clashes.clear();
        m_closingAsked.clear();
    }

    // Closes the window, deletes it, and lets pending events run. view::settle then gets the state
    // before the state and the harness are destroyed, in that order.
    void cleanup() {
        if (m_window)
            m_window->close();
        m_window.reset();
        QCoreApplication::processEvents();
        if (m_state)
            view::settle(*m_state);
        m_state.reset();
        m_harness.reset();
    }

    void rootHasNoBackOrUpAndOneCrumb() {
        // One root page answers every listing in this test, so only the prefix, buttons and crumbs
        // change between levels.
        open(page({u"photos/"_s}, {{u"a.txt"_s}}));
        QCOMPARE(m_window->windowTitle(), u"my-bucket"_s);
        QVERIFY(!view()->backButton()->isEnabled());
        QVERIFY(!view()->upButton()->isEnabled());
        QList<QToolButton*> crumbs = view()->crumbs();
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs[0]->text(), u"my-bucket"_s);
        QCOMPARE(crumbs[0]->font().weight(), QFont::DemiBold);

        // Double-clicking the folder opens it: a crumb per level, the current one emphasised.
        const QModelIndex folder = view()->rows()->index(rowOf(u"photos/"_s), 0);
        const QPoint centre = table()->visualRect(folder).center();
        // The single click makes the row current, and the double-click then opens it.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, centre);
        // The prefix is polled because the double-click is delivered through events; once it
        // changes, back and up are already enabled.
        QTRY_COMPARE(browser()->prefix(), u"photos/"_s);
        QVERIFY(view()->backButton()->isEnabled());
        QVERIFY(view()->upButton()->isEnabled());
        crumbs = view()->crumbs();
        QCOMPARE(crumbs.size(), 2);
        QCOMPARE(crumbs[1]->text(), u"photos"_s);
        QCOMPARE(crumbs[0]->font().weight(), QFont::Normal);
        QCOMPARE(crumbs[1]->font().weight(), QFont::DemiBold);
        QTRY_VERIFY(browser()->phase().isLoaded());

        // The root crumb goes back up; back returns.
        view()->crumbs()[0]->click();
        // Crumb clicks change the prefix synchronously, so a plain QCOMPARE works while the
        // listing itself is still awaited.
        QCOMPARE(browser()->prefix(), QString());
        QVERIFY(!view()->upButton()->isEnabled());
        QTRY_VERIFY(browser()->phase().isLoaded());
        view()->backButton()->click();
        QCOMPARE(browser()->prefix(), u"photos/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
    }

    // The crumbs stay on screen at every level, going down, back and up again.
    void crumbsAreSeenOnEveryLevel_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("860x560") << QSize(860, 560);
        QTest::newRow("1200x600") << QSize(1200, 600);
    }

    void crumbsAreSeenOnEveryLevel() {
        QFETCH(const QSize, size);
        open(page({u"logs/"_s}, {{u"a.txt"_s}}));
        m_window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // QTRY and QCOMPARE inside this lambda only return from the lambda. That is why each call
        // below is followed by a currentTestFailed() check, which stops the test at the first
        // level that failed.
        const auto check = [this](const QString& prefix, qsizetype count) {
            QTRY_VERIFY2(browser()->phase().isLoaded(), qPrintable(browser()->phase().message));
            // One more event pass lets the crumb bar lay out after the phase change, before any
            // geometry is read.
            QCoreApplication::processEvents();
            QCOMPARE(browser()->prefix(), prefix);
            QCOMPARE(view()->crumbs().size(), count);
            QTRY_VERIFY2(crumbsUnseen().isEmpty(), qPrintable(crumbsUnseen()));
        };
        check(QString(), 1);
        if (QTest::currentTestFailed())
            return;
        // This answer stays registered, so it serves both logs/ and logs/2026/.
        m_harness->aws.answer(listing, page({u"logs/2026/"_s}, {}));
        browser()->open(u"logs/"_s);
        check(u"logs/"_s, 2);
        if (QTest::currentTestFailed())
            return;
        browser()->open(u"logs/2026/"_s);
        check(u"logs/2026/"_s, 3);
        if (QTest::currentTestFailed())
            return;
        view()->backButton()->click();
        check(u"logs/"_s, 2);
        if (QTest::currentTestFailed())
            return;
        view()->crumbs().first()->click();
        check(QString(), 1);
    }

    // A path too long for the header keeps the bucket and the current level in sight and
    // reaches the folders between through "…".
    void deepPathCollapsesIntoAMenu() {
        open(page({}, {{u"a.txt"_s}}));
        m_window->resize(700, 560);
        QString deep;
        // Eight levels of 25-character names give a path far wider than the 700-pixel window, so
        // the crumbs must collapse.
        for (int level = 1; level <= 8; ++level)
            deep += u"folder-with-a-long-name-"_s + QString::number(level) + u'/';
        m_harness->aws.answer(listing, page({}, {{deep + u"z.txt"_s}}));
        browser()->open(deep);
        QTRY_VERIFY(browser()->phase().isLoaded());
        QCoreApplication::processEvents();
        const QList<QToolButton*> crumbs = view()->crumbs();
        // Nine crumbs: the bucket plus one per level. A crumb exists even while it is hidden.
        QCOMPARE(crumbs.size(), 9);
        QToolButton* more = view()->crumbBar()->overflowButton();
        QVERIFY(more->isVisible());
        const QRect bar(view()->crumbBar()->mapTo(m_window.get(), QPoint()),
                        view()->crumbBar()->size());
        // Only the bucket crumb, the current level and the overflow button must be shown, and each
        // must lie inside the bar.
        for (QToolButton* shown : {crumbs.first(), crumbs.last(), more}) {
            QVERIFY2(shown->isVisible(), qPrintable(shown->text()));
            const QRect drawn(shown->mapTo(m_window.get(), QPoint()), shown->size());
            QVERIFY2(bar.contains(drawn), qPrintable(shown->text()));
        }
        QVERIFY(crumbs.last()->text().endsWith(u"-8"_s));
        QStringList menu = menuTexts(more->menu());
        QVERIFY(!menu.isEmpty());
        QCOMPARE(menu.first(), u"folder-with-a-long-name-1"_s);
        // The menu lists hidden levels from the shallowest. Entry i maps to crumb i + 1, after the
        // bucket crumb, and that crumb must be hidden.
        for (qsizetype i = 0; i < menu.size(); ++i)
            QVERIFY(!crumbs[i + 1]->isVisible());
        // Choosing the first entry goes to level one, where the path is short enough that the
        // overflow button hides.
        more->menu()->actions().first()->trigger();
        QCOMPARE(browser()->prefix(), u"folder-with-a-long-name-1/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
        QVERIFY(!view()->crumbBar()->overflowButton()->isVisible());
    }

    // Names are shown as they are: "&" is no shortcut mark, markup is no markup.
    void namesShowAsTheyAre() {
        // "R&D/" would turn into a shortcut mark in a button, and "<b>x.csv" into markup in a
        // label or tooltip, if either were shown raw.
        open(page({u"R&D/"_s}, {{u"<b>x.csv"_s}}));
        const QModelIndex markup = view()->rows()->index(rowOf(u"<b>x.csv"_s), 0);
        QCOMPARE(tipAsShown(markup.data(Qt::ToolTipRole).toString()), u"<b>x.csv"_s);
        select(u"<b>x.csv"_s);
        QTRY_VERIFY(pane()->isVisible());
        bool found = false;
        // The name must appear in at least one elided label of the pane, and every such label's
        // tooltip must render back to the name.
        for (auto* label : pane()->findChildren<ElidedLabel*>())
            if (label->text() == u"<b>x.csv"_s) {
                QCOMPARE(tipAsShown(label->toolTip()), u"<b>x.csv"_s);
                found = true;
            }
        QVERIFY(found);

        m_harness->aws.answer(listing, page({}, {{u"R&D/plan.txt"_s}}));
        browser()->open(u"R&D/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
        QToolButton* crumb = view()->crumbs().last();
        // No mnemonic is found, so the crumb's "&" was doubled; undoing the doubling must give the
        // folder name back.
        QVERIFY(QKeySequence::mnemonic(crumb->text()).isEmpty());
        QCOMPARE(crumb->text().replace(u"&&"_s, u"&"_s), u"R&D"_s);
        QCOMPARE(tipAsShown(crumb->toolTip()), u"R&D"_s);
    }

    void sizeCell_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero and one get words or the singular, not "0 bytes" or "1 bytes".
        QTest::newRow("zero") << qint64(0) << u"Zero bytes"_s;
        QTest::newRow("one") << qint64(1) << u"1 byte"_s;
        QTest::newRow("two") << qint64(2) << u"2 bytes"_s;
        // Sizes use decimal units: 12,400,000 bytes is 12.4 MB, not MiB.
        QTest::newRow("megabytes") << qint64(12'400'000) << u"12.4 MB"_s;
    }

    void sizeCell() {
        QFETCH(const qint64, bytes);
        QFETCH(const QString, text);
        open(page({}, {{u"a.bin"_s, bytes}}));
        const QModelIndex cell = view()->rows()->index(rowOf(u"a.bin"_s), BucketRowsModel::size);
        QCOMPARE(cell.data().toString(), text);
        select(u"a.bin"_s);
        // The pane joins the size and the storage class with a middle dot.
        QTRY_VERIFY(shows(pane(), text + u" · STANDARD"_s));
    }

    // Back, up and refresh by the keys and mouse button file managers use; after going back
    // or up, the folder come from is selected.
    void navigationKeys_data() {
        // The first five inputs go back or up from logs/2026/ to logs/; F5 and Ctrl+R reload
        // logs/2026/ in place. Each must cause exactly one listing.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("Alt+Left") << u"Alt+Left"_s << u"logs/"_s;
        QTest::newRow("Back mouse button") << u"mouse back"_s << u"logs/"_s;
        QTest::newRow("Ctrl+[") << u"Ctrl+["_s << u"logs/"_s;
        QTest::newRow("Alt+Up") << u"Alt+Up"_s << u"logs/"_s;
        QTest::newRow("Backspace") << u"Backspace"_s << u"logs/"_s;
        QTest::newRow("F5") << u"F5"_s << u"logs/2026/"_s;
        QTest::newRow("Ctrl+R") << u"Ctrl+R"_s << u"logs/2026/"_s;
    }

    void navigationKeys() {
        QFETCH(const QString, input);
        QFETCH(const QString, prefix);
        open(page({u"logs/"_s}, {}));
        // Opens logs/ and then logs/2026/, so back and up lead to the same place and either
        // satisfies the prefix check.
        m_harness->aws.answer(listing, page({}, {{u"logs/2026/a.txt"_s}}));
        browser()->open(u"logs/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
        browser()->open(u"logs/2026/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        table()->setFocus();
        // The count is taken before the input. The new answer lists logs/2026/, so the folder come
        // from can be selected after going back or up.
        const int lists = listCalls();
        m_harness->aws.answer(listing, page({u"logs/2026/"_s, u"logs/2027/"_s}, {}));
        if (input == u"mouse back")
            QTest::mouseClick(table()->viewport(), Qt::BackButton, {}, QPoint(20, 20));
        else
            QTest::keySequence(m_window.get(), QKeySequence(input));
        QTRY_COMPARE(listCalls(), lists + 1);
        QCOMPARE(browser()->prefix(), prefix);
        QTRY_VERIFY(browser()->phase().isLoaded());
        if (prefix == u"logs/"_s)
            QTRY_COMPARE(selectedKey(), u"logs/2026/"_s);

        // In the filter field, Backspace edits the filter.
        view()->filterField()->setFocus();
        view()->filterField()->setText(u"ab"_s);
        const QString before = browser()->prefix();
        // With focus in the filter, Backspace deletes a character and must not also trigger the
        // window's up shortcut, so the prefix is unchanged.
        QTest::keyClick(view()->filterField(), Qt::Key_Backspace);
        QCOMPARE(view()->filterField()->text(), u"a"_s);
        QCOMPARE(browser()->prefix(), before);
    }

    // Links in a previewed document open only for web and mail schemes.
    void previewLinksOpenOnlyWebAndMail_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QUrl(u"https://example.com/a"_s) << true;
        QTest::newRow("http") << QUrl(u"http://example.com/a"_s) << true;
        QTest::newRow("mailto") << QUrl(u"mailto:ops@example.com"_s) << true;
        QTest::newRow("file") << QUrl(u"file:///etc/passwd"_s) << false;
        QTest::newRow("smb") << QUrl(u"smb://host/share"_s) << false;
        QTest::newRow("custom handler") << QUrl(u"steam://run/1"_s) << false;
    }

    void previewLinksOpenOnlyWebAndMail() {
        QFETCH(const QUrl, url);
        QFETCH(const bool, opens);
        const QStringList schemes{u"http"_s, u"https"_s, u"mailto"_s,
                                  u"file"_s, u"smb"_s,   u"steam"_s};
        // Handlers are installed for every scheme in the table, opening or not. A url the pane
        // forwarded for any of them lands in m_opened rather than with the desktop.
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "openedUrl");
        m_opened.clear();
        open(page({}, {{u"README.md"_s}}));
        // Emitting anchorClicked directly acts as a click on a link in the Markdown view, with no
        // rendered document needed.
        Q_EMIT pane()->previewView()->markdownView()->anchorClicked(url);
        // The handlers are removed before the comparison, so a failed QCOMPARE cannot leave them
        // installed for later tests.
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(m_opened, opens ? QList<QUrl>{url} : QList<QUrl>());
    }

    // An archived object says what to do, with no Retry that could never work.
    void archivedObjectSaysRestoreFirst() {
        QByteArray answer = page({}, {{u"cold.csv"_s}});
        // The byte replacement changes only the StorageClass value, since no key or other value
        // holds that text.
        answer.replace("STANDARD", "DEEP_ARCHIVE");
        open(answer);
        select(u"cold.csv"_s);
        QTRY_VERIFY(shows(pane(), u"This object is archived. Restore it before previewing or "
                                  "downloading."_s));
        // Neither Retry nor Preview Anyway may show for an archived object.
        QVERIFY(!visibleButton(u"Retry"_s));
        QVERIFY(!visibleButton(u"Preview Anyway"_s));
    }

    // A text preview cut at 1 MiB says so; a shorter one does not.
    void longTextSaysItIsCut_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("cut");
        QTest::newRow("2 MB") << 2'000'000 << true;
        // Exactly 1,048,576 bytes is not cut, so the limit is inclusive; 2,000,000 bytes is cut.
        QTest::newRow("1 MiB exactly") << 1024 * 1024 << false;
    }

    void longTextSaysItIsCut() {
        QFETCH(const int, bytes);
        QFETCH(const bool, cut);
        // The body file beside the answers supplies get-object's download. Filling it with 'x'
        // makes the preview plain text.
        QFile body(qEnvironmentVariable("FAKE_AWS_ANSWERS") + u"/"_s + getObject + u".body"_s);
        QVERIFY(body.open(QIODevice::WriteOnly));
        body.write(QByteArray(bytes, 'x'));
        body.close();
        m_harness->aws.answer(getObject, "{}");
        open(page({}, {{u"big.log"_s, bytes}}));
        select(u"big.log"_s);
        // A 2 MB download gets the same 20-second ceiling as open().
        QTRY_COMPARE_WITH_TIMEOUT(browser()->preview().kind, BucketBrowser::Preview::Kind::ready,
                                  20000);
        QTRY_COMPARE(pane()->previewView()->kind(), PreviewView::Kind::text);
        QCOMPARE(shows(pane(), u"Showing the first 1 MB"_s), cut);
    }

    // New Folder asks for the name, with reasons for names it cannot take, and selects the
    // folder it made.
    void newFolderIsMadeAndSelected() {
        open(page({u"old/"_s}, {{u"a.txt"_s}}));
        // After the put, the listing answer already includes new/, so the refreshed level has the
        // folder to select.
        m_harness->aws.answer(u"s3api-put-object"_s, "{}");
        m_harness->aws.answer(listing, page({u"new/"_s, u"old/"_s}, {{u"a.txt"_s}}));
        QVERIFY(view()->newFolderButton()->isVisible());
        view()->newFolderButton()->click();
        // Four results in probe order: empty, a slash, the existing "old", and then "new", which
        // gets the empty string meaning accepted.
        QCOMPARE(
            m_nameProblems,
            (QStringList{u"Enter a name for the folder."_s,
                         u"A folder name can\u2019t contain \u201c/\u201d."_s,
                         u"A folder named \u201cold\u201d already exists here."_s, QString()}));
        QTRY_COMPARE(selectedKey(), u"new/"_s);
        // Three items: new/, old/ and a.txt from the listing answered after the folder was made.
        QVERIFY(shows(m_window.get(), u"3 items"_s));
    }

    void newFolderFailureIsShown() {
        open(page({}, {{u"a.txt"_s}}));
        // Exit code 254 with the message between newlines; the window shows the trimmed line after
        // its own wording.
        m_harness->aws.answer(u"s3api-put-object"_s, {}, 254, "\nAccess Denied\n");
        view()->newFolderButton()->click();
        QTRY_VERIFY(shows(m_window.get(), u"Couldn\u2019t create the folder: Access Denied"_s));
    }

    // Header clicks sort both ways with folders first; the sort keeps applying to new pages
    // and the selection stays on its row.
    void headersSort_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        // By name, the folders also reverse with the objects, but stay ahead of them.
        QTest::newRow("Name") << int(BucketRowsModel::name)
                              << QStringList{u"a/"_s,     u"b/"_s,     u"apple"_s,
                                             u"banana"_s, u"cherry"_s, u"date"_s}
                              << QStringList{u"b/"_s,     u"a/"_s,     u"date"_s,
                                             u"cherry"_s, u"banana"_s, u"apple"_s};
        // By size, the folders keep a/ then b/ in both directions, while the objects go 1, 100,
        // 200 and 300 bytes (date, banana, cherry, apple) and back.
        QTest::newRow("Size") << int(BucketRowsModel::size)
                              << QStringList{u"a/"_s,     u"b/"_s,     u"date"_s,
                                             u"banana"_s, u"cherry"_s, u"apple"_s}
                              << QStringList{u"a/"_s,     u"b/"_s,     u"apple"_s,
                                             u"cherry"_s, u"banana"_s, u"date"_s};
        // By modified time, cherry is oldest and banana newest; the folders again keep their
        // order.
        QTest::newRow("Modified") << int(BucketRowsModel::modified)
                                  << QStringList{u"a/"_s,    u"b/"_s,   u"cherry"_s,
                                                 u"apple"_s, u"date"_s, u"banana"_s}
                                  << QStringList{u"a/"_s,   u"b/"_s,    u"banana"_s,
                                                 u"date"_s, u"apple"_s, u"cherry"_s};
    }

    void headersSort() {
        QFETCH(const int, column);
        QFETCH(const QStringList, ascending);
        QFETCH(const QStringList, descending);
        // Builds a page with chosen sizes and times. It reuses page() for the prefixes and the
        // token, then replaces Contents itself.
        const auto answer = [](const QStringList& folders,
                               const QList<std::tuple<QString, int, QString>>& objects,
                               const QString& token) {
            QJsonObject json = QJsonDocument::fromJson(page(folders, {}, token)).object();
            QJsonArray contents;
            for (const auto& [key, size, when] : objects)
                contents.append(QJsonObject{{u"Key"_s, key},
                                            {u"Size"_s, size},
                                            {u"LastModified"_s, when},
                                            {u"StorageClass"_s, u"STANDARD"_s}});
            json.insert(u"Contents"_s, contents);
            return QJsonDocument(json).toJson();
        };
        // The first page has a token, so loadMore() can fetch a second one.
        open(answer({u"b/"_s},
                    {{u"date"_s, 1, u"2026-03-01T00:00:00+00:00"_s},
                     {u"apple"_s, 300, u"2026-02-01T00:00:00+00:00"_s},
                     {u"cherry"_s, 200, u"2026-01-01T00:00:00+00:00"_s}},
                    u"next"_s));
        select(u"cherry"_s);
        QHeaderView* header = table()->horizontalHeader();
        // The table starts sorted by name ascending, so only the other columns need a first click
        // to sort ascending.
        if (column != BucketRowsModel::name)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 10, 5));
        // Rows merged in later take the same order.
        m_harness->aws.answer(
            listing, answer({u"a/"_s}, {{u"banana"_s, 100, u"2026-04-01T00:00:00+00:00"_s}}, {}));
        browser()->loadMore();
        QTRY_COMPARE(table()->model()->rowCount(), 6);
        QCOMPARE(shownKeys(), ascending);
        QCOMPARE(selectedKey(), u"cherry"_s);
        // A second click on the same header reverses the order, and the selection follows cherry
        // to its new row.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, 5));
        QCOMPARE(shownKeys(), descending);
        QCOMPARE(selectedKey(), u"cherry"_s);
        QCOMPARE(browser()->selection(), u"cherry"_s);
    }

    // The question names what goes, by count and size, before anything is deleted.
    void deletePrompt_data() {
        // keys counts every object that would go, including those under the folders; bytes is
        // their total.
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<int>("objectRows");
        QTest::addColumn<int>("keys");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("objects") << QStringList{} << 3 << 3 << qint64(12'400'000)
                                 << u"Delete 3 objects (12.4 MB)?"_s;
        QTest::newRow("one object")
            << QStringList{} << 1 << 1 << qint64(1) << u"Delete 1 object (1 byte)?"_s;
        // 25,013 objects with a thousands separator, and 1,200,000,000 bytes read as 1.2 GB.
        QTest::newRow("a folder")
            << QStringList{u"logs/2026/"_s} << 0 << 25'013 << qint64(1'200'000'000)
            << u"Delete everything under logs/2026/? 25,013 objects, 1.2 GB"_s;
        QTest::newRow("folders and objects")
            << QStringList{u"a/"_s, u"b/"_s} << 1 << 7 << qint64(700)
            << u"Delete 2 folders and 1 object with everything in them? 7 objects, 700 bytes in "
               u"all"_s;
    }
    void deletePrompt() {
        QFETCH(const QStringList, folders);
        QFETCH(const int, objectRows);
        QFETCH(const int, keys);
        QFETCH(const qint64, bytes);
        QFETCH(const QString, prompt);
        // EnvironmentGuard restores LC_ALL when the test ends. The prompt groups thousands by that
        // locale.
        const EnvironmentGuard guard("LC_ALL");
        qputenv("LC_ALL", "en_US.UTF-8");
        // The window is opened on an empty level; the prompt itself is built from the Deletion
        // assembled below.
        open("{}");
        BucketBrowser::Deletion deletion;
        deletion.kind = BucketBrowser::Deletion::Kind::confirming;
        deletion.folders = folders;
        deletion.objectRows = objectRows;
        // Only the number of keys matters to the prompt, so they are numbered.
        for (int i = 0; i < keys; ++i)
            deletion.keys << QString::number(i);
        deletion.bytes = bytes;
        QCOMPARE(DeleteBar::prompt(deletion), prompt);
    }

    // Delete on the selection asks above the table; a large deletion waits for the bucket's
    // name; Cancel leaves everything; confirming lists the deletion among the transfers.
    void deleteAsksAboveTheTable() {
        QList<Object> many;
        // 1,001 objects of 10 bytes each, 10,010 bytes in all: enough that deleting them waits for
        // the bucket name, while a single object later does not.
        for (int i = 0; i < 1001; ++i)
            many.append({u"k"_s + QString::number(i), 10});
        const EnvironmentGuard guard("LC_ALL");
        qputenv("LC_ALL", "en_US.UTF-8");
        open(page({}, many));
        DeleteBar* bar = view()->deleteBar();
        QVERIFY(!bar->isVisible());
        table()->selectAll();
        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_Delete);
        QVERIFY(bar->isVisible());
        QVERIFY(!bar->geometry().isEmpty());
        QVERIFY2(bar->text()->text().startsWith(u"Delete 1,001 objects ("_s +
                                                BucketText::size(10'010) + u")?"_s),
                 qPrintable(bar->text()->text()));
        QVERIFY(bar->nameField()->isVisible());
        QVERIFY(!bar->deleteButton()->isEnabled());
        // All but the last letter keeps Delete disabled; only the exact bucket name enables it.
        QTest::keyClicks(bar->nameField(), u"my-bucke"_s);
        QVERIFY(!bar->deleteButton()->isEnabled());
        QTest::keyClicks(bar->nameField(), u"t"_s);
        QVERIFY(bar->deleteButton()->isEnabled());
        bar->cancelButton()->click();
        QVERIFY(!bar->isVisible());
        // Cancel starts nothing, so no transfer row exists.
        QCOMPARE(browser()->transfers().rows().size(), 0);

        select(u"k1"_s);
        QTest::keyClick(table(), Qt::Key_Delete);
        QVERIFY(!bar->nameField()->isVisible());
        QVERIFY(bar->deleteButton()->isEnabled());
        // delete-objects answers with no output and success.
        m_harness->aws.answer(u"s3api-delete-objects"_s, {});
        bar->deleteButton()->click();
        QVERIFY(!bar->isVisible());
        // Confirming adds the deletion as a transfer row at once, before it has finished.
        QCOMPARE(browser()->transfers().rows().size(), 1);
        QTRY_VERIFY(browser()->transfers().rows().first().isFinished());
        QTRY_VERIFY(shows(m_window.get(), u"Deleted 1 object"_s));
    }

    // Ctrl+L, or a click after the crumbs, edits the location; a typed path opens, bad text
    // says why and stays for mending, Escape gives the crumbs back.
    void goToAPath() {
        open(page({u"logs/"_s}, {}));
        QLineEdit* field = view()->locationField();
        QVERIFY(!field->isVisible());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        table()->setFocus();
        QTest::keySequence(m_window.get(), QKeySequence(u"Ctrl+L"_s));
        QVERIFY(field->isVisible());
        QVERIFY(!view()->crumbBar()->isVisible());
        // The field opens on the current location as an s3 URI, wholly selected, so typing
        // replaces it.
        QCOMPARE(field->text(), u"s3://my-bucket/"_s);
        QCOMPARE(field->selectedText(), field->text());

        field->selectAll();
        // A name with a space and capitals is not a bucket name. The field stays open, keeping the
        // text for correction, and shows why.
        QTest::keyClicks(field, u"s3://Bad Name/"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(field->isVisible());
        QVERIFY(shows(m_window.get(), u"\u201cBad Name\u201d isn\u2019t a bucket name."_s));

        m_harness->aws.answer(listing, page({}, {{u"logs/app.txt"_s}}));
        field->selectAll();
        // A path without a scheme is taken inside this bucket: up to the last slash becomes the
        // prefix and the rest a search. So "logs/app" opens logs/ searching "app", and the last
        // crumb reads "app…".
        QTest::keyClicks(field, u"logs/app"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!field->isVisible());
        QVERIFY(view()->crumbBar()->isVisible());
        QCOMPARE(browser()->prefix(), u"logs/"_s);
        QCOMPARE(browser()->search(), u"app"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
        QCOMPARE(view()->crumbs().constLast()->text(), u"app\u2026"_s);
        QVERIFY(!shows(m_window.get(), u"\u201cBad Name\u201d isn\u2019t a bucket name."_s));

        // The empty space after the crumbs.
        CrumbBar* bar = view()->crumbBar();
        // Three pixels in from the bar's right edge hits the empty space after the crumbs.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        QVERIFY(field->isVisible());
        QCOMPARE(field->text(), u"s3://my-bucket/logs/app"_s);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QVERIFY(bar->isVisible());

        // Another bucket's address asks for that bucket's window.
        QSignalSpy other(m_window.get(), &BucketWindow::openBucketRequested);
        QTest::keySequence(m_window.get(), QKeySequence(u"Ctrl+L"_s));
        field->selectAll();
        QTest::keyClicks(field, u"s3://photos/2024/"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(other.size(), 1);
        QCOMPARE(other.first().first().value<BucketTarget>(),
                 (BucketTarget{u"photos"_s, u"dev"_s, u"eu-west-1"_s}));
    }

    // No key starting with the text: the table says so rather than staying blank.
    void searchWithNoMatchesSaysSo() {
        open(page({u"logs/"_s}, {}));
        // An empty object answers the search, so nothing starts with the text.
        m_harness->aws.answer(listing, "{}");
        // goTo() returns whether it accepted the text.
        QVERIFY(browser()->goTo(u"logs/zzz"_s));
        QTRY_VERIFY(browser()->phase().isLoaded());
        QVERIFY(shows(m_window.get(), u"No keys start with \u201clogs/zzz\u201d."_s));
    }

    void emptyLevel() {
        // With no CommonPrefixes, no Contents and no IsTruncated, the level is loaded and empty,
        // and no Load More shows.
        open("{}");
        QVERIFY(browser()->phase().isLoaded());
        QVERIFY(shows(m_window.get(), u"This folder is empty."_s));
        QVERIFY(shows(m_window.get(), u"0 items"_s));
        QVERIFY(shows(m_window.get(), u"Select a file to preview it."_s));
        QVERIFY(!shows(m_window.get(), u"Load More"_s));
    }

    void itemCount_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("count");
        QList<Object> many;
        // 6,000 keys, so the count needs a thousands separator.
        for (int i = 0; i < 6000; ++i)
            many.append({u"k"_s + QString::number(i)});
        QTest::newRow("one object") << page({}, {{u"a.txt"_s}}) << "en_US.UTF-8"_ba << u"1 item"_s;
        QTest::newRow("one folder") << page({u"logs/"_s}, {}) << "en_US.UTF-8"_ba << u"1 item"_s;
        QTest::newRow("folders and objects")
            << page({u"a/"_s, u"b/"_s}, {{u"x"_s}, {u"y"_s}, {u"z"_s}}) << "en_US.UTF-8"_ba
            << u"5 items"_s;
        QTest::newRow("thousands, en_US") << page({}, many) << "en_US.UTF-8"_ba << u"6,000 items"_s;
        // Only LC_ALL differs between the last two rows; the count's grouping follows it, giving a
        // dot in German.
        QTest::newRow("thousands, de_DE") << page({}, many) << "de_DE.UTF-8"_ba << u"6.000 items"_s;
    }

    void itemCount() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, locale);
        QFETCH(QString, count);
        const EnvironmentGuard guard("LC_ALL");
        qputenv("LC_ALL", locale);
        open(answer);
        QVERIFY2(shows(m_window.get(), count), qPrintable(count));
        QVERIFY(!shows(m_window.get(), u"This folder is empty."_s));
    }

    void failedListingRetries() {
        const QByteArray message = "An error occurred (NoSuchBucket) when calling the "
                                   "ListObjectsV2 operation: The specified bucket does not exist";
        // The first listing fails with exit 254. Rows are hidden rather than shown as zero items.
        open({}, 254, "\n" + message + "\n");
        QVERIFY(browser()->phase().isFailed());
        QVERIFY(shows(m_window.get(), QString::fromUtf8(message)));
        QVERIFY(!shows(m_window.get(), u"0 items"_s));
        QVERIFY(!table()->isVisible());

        // The retry's answer is registered before Retry is clicked.
        m_harness->aws.answer(listing, page({}, {{u"a.txt"_s}}));
        auto* retry = visibleButton(u"Retry"_s);
        QVERIFY(retry);
        retry->click();
        QTRY_VERIFY(browser()->phase().isLoaded());
        // Two listings: the failed one and the retry.
        QCOMPARE(listCalls(), 2);
        QVERIFY(table()->isVisible());
        QVERIFY(shows(m_window.get(), u"1 item"_s));
    }

    void selectingShowsDetailsOrHints() {
        open(page({u"logs/"_s}, {{u"notes/report.pdf"_s, 2'400'000}}));
        select(u"logs/"_s);
        QCOMPARE(browser()->selection(), u"logs/"_s);
        QVERIFY(shows(m_window.get(), u"Double-click a folder to open it."_s));

        m_harness->aws.answer(getObject, {}, 0, {}, 30); // stays loading
        select(u"notes/report.pdf"_s);
        // The pane shows the key's last part, not the full key.
        QVERIFY(shows(m_window.get(), u"report.pdf"_s));
        QVERIFY(shows(m_window.get(), u"2.4 MB · STANDARD"_s));
        QTRY_VERIFY(shows(m_window.get(), u"Downloading preview…"_s));

        // Refresh clears the selection and the preview.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // Ctrl+R refreshes the level; the listing count is polled because the shortcut's button
        // press is animated.
        QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
        // A shortcut clicks its button with a short press animation.
        QTRY_COMPARE(listCalls(), 2);
        QTRY_VERIFY(browser()->phase().isLoaded());
        QCOMPARE(browser()->selection(), std::nullopt);
        QVERIFY(selectedKey().isEmpty());
        QVERIFY(shows(m_window.get(), u"Select a file to preview it."_s));
    }

    void largeObjectIsNotPreviewedAutomatically() {
        // 30,000,000 bytes shows as 30.0 MB and is too large to preview on selection.
        open(page({}, {{u"dump.bin"_s, 30'000'000}}));
        select(u"dump.bin"_s);
        QVERIFY(
            shows(m_window.get(), u"This file is 30.0 MB, so it isn't previewed automatically."_s));
        auto* anyway = visibleButton(u"Preview Anyway"_s);
        QVERIFY(anyway);
        m_harness->aws.answer(getObject, {}, 0, {}, 30);
        anyway->click();
        // Preview Anyway starts the download at once, so the kind is loading straight after the
        // click.
        QCOMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::loading);
        QVERIFY(shows(m_window.get(), u"Downloading preview…"_s));
    }

    // A preview download shows how far it has come and can be cancelled; from the cancelled
    // state the object previews again.
    void previewDownloadShowsProgressAndCancels() {
        open(page({}, {{u"dump.bin"_s, 30'000'000}}));
        // The script takes the argument after one starting with --key= as its output path, writes
        // 3,000,000 zero bytes there, then sleeps. The pane then reports 3.0 MB of 30.0 MB.
        script(getObject, "out=\"\"; previous=\"\"\n"
                          "for a in \"$@\"; do case \"$previous\" in --key=*) out=\"$a\";; esac; "
                          "previous=\"$a\"; done\n"
                          "head -c 3000000 /dev/zero > \"$out\"\nsleep 30\n");
        select(u"dump.bin"_s);
        visibleButton(u"Preview Anyway"_s)->click();
        QVERIFY(shows(m_window.get(), u"Downloading preview…"_s));
        QTRY_COMPARE_WITH_TIMEOUT(pane()->progressText()->text(), u"3.0 MB of 30.0 MB"_s, 20000);
        // Progress is counted in thousandths: 3,000,000 of 30,000,000 bytes is 100 of 1000.
        QCOMPARE(pane()->progressBar()->value(), 100);
        QCOMPARE(pane()->progressBar()->maximum(), 1000);
        QPushButton* cancel = visibleButton(u"Cancel"_s);
        QVERIFY(cancel);
        cancel->click();
        // Cancel changes the state at once; the running process ends later and is counted by
        // terminations().
        QCOMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::cancelled);
        QVERIFY(shows(m_window.get(), u"Preview cancelled."_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->aws.terminations(), 1, 20000);
        QVERIFY(!visibleButton(u"Cancel"_s));
        QPushButton* again = visibleButton(u"Preview"_s);
        QVERIFY(again);
        // The script is removed so the next get-object uses the plain answer instead of writing
        // the file again.
        QFile::remove(qEnvironmentVariable("FAKE_AWS_ANSWERS") + u'/' + getObject + u".sh"_s);
        m_harness->aws.answer(getObject, {}, 0, {}, 30);
        again->click();
        QCOMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::loading);
        QVERIFY(shows(m_window.get(), u"Downloading preview…"_s));
    }

    // Preview Anyway on an object the temporary folder cannot hold says so with the figures.
    void previewAnywayRefusedWithoutSpace() {
        // 5,000,000,000,000,000 bytes shows as 5.0 PB, far more than the preview folder can hold.
        open(page({}, {{u"disk.img"_s, 5'000'000'000'000'000}}));
        select(u"disk.img"_s);
        visibleButton(u"Preview Anyway"_s)->click();
        QCOMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::noSpace);
        const QString text = pane()->failureText();
        QVERIFY2(text.startsWith(u"Not enough space to preview: 5.0 PB needed, "_s),
                 qPrintable(text));
        // The message ends with the free space and the folder named by preview().file.
        QVERIFY2(text.endsWith(u" free in "_s + browser()->preview().file + u'.'),
                 qPrintable(text));
        QVERIFY(visibleButton(u"Retry"_s));
        // The space check happens before any download, so no get-object call was made.
        for (const QStringList& call : m_harness->aws.calls())
            QVERIFY(!call.contains(u"get-object"_s));
    }

    void failedPreviewShowsMessageAndRetry() {
        open(page({}, {{u"a.txt"_s}}));
        // Exit code 1 with the message: the failure shows as text with a Retry button.
        m_harness->aws.answer(getObject, {}, 1, "\nAccess Denied\n");
        select(u"a.txt"_s);
        QTRY_COMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::failed);
        QVERIFY(shows(m_window.get(), u"Access Denied"_s));
        QVERIFY(visibleButton(u"Retry"_s));
    }

    // A download shows its progress in the transfer list and ends with Show in Folder; more
    // can start meanwhile.
    void downloadShowsProgress() {
        open(page({}, {{u"reports/report.pdf"_s, 4096}}));
        // The script prints one progress line ended by a carriage return, waits, then writes one
        // byte to its fourth argument, the copy's target path.
        script(u"s3-cp"_s, "printf 'Completed 1.0 KiB/4.0 KiB (1.0 KiB/s) with 1 file(s) "
                           "remaining\\r'\nsleep 1.5\nprintf x > \"$4\"\n");
        select(u"reports/report.pdf"_s);
        pane()->downloadButton()->click();
        // The save panel proposes the key's last part.
        QCOMPARE(m_proposed, QStringList{u"report.pdf"_s});
        // The button stays enabled during the download, so more can start meanwhile.
        QVERIFY(pane()->downloadButton()->isEnabled());
        TransferListView* list = view()->transferList();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->lines().size(), 1);
        QCOMPARE(list->lines()[0].title->text(), u"report.pdf"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            list->lines()[0].status->text().startsWith(u"1.0 kB of 4.1 kB · 1.0 kB/s · "_s), 10000);
        QVERIFY(list->lines()[0].cancel->isVisible());
        QVERIFY(list->cancelAllButton()->isVisible());
        const S3Entry* entry = browser()->entries().find(u"reports/report.pdf"_s);
        QVERIFY(entry);
        std::unique_ptr<QMenu> menu(view()->contextMenu(*entry));
        QCOMPARE(menuTexts(menu.get()),
                 (QStringList{u"Preview"_s, u"Download…"_s, u"—"_s, u"Copy S3 URI"_s,
                              u"Copy Share Link"_s, u"—"_s, u"Delete…"_s}));
        // Download… is still enabled in the menu while one download runs.
        QVERIFY(menu->actions()[1]->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(list->lines()[0].reveal->isVisible(), 20000);
        // The saved size is the object's listed 4,096 bytes, not the one byte the script wrote.
        QCOMPARE(list->lines()[0].status->text(), u"Saved · 4.1 kB"_s);
        QVERIFY(!list->lines()[0].cancel->isVisible());
        QCOMPARE(list->summary()->text(), u"all finished"_s);
        QVERIFY(list->clearButton()->isVisible());
        list->clearButton()->click();
        QVERIFY(!list->isVisible());
    }

    void failedDownloadIsReported() {
        open(page({}, {{u"a.txt"_s}}));
        m_harness->aws.answer(u"s3-cp"_s, {}, 1, "\nAccess Denied\n");
        select(u"a.txt"_s);
        pane()->downloadButton()->click();
        TransferListView* list = view()->transferList();
        // Polls until the single line's Retry button shows.
        QTRY_VERIFY(list->lines().size() == 1 && list->lines()[0].retry->isVisible());
        QCOMPARE(list->lines()[0].status->text(), u"Access Denied"_s);
        QVERIFY(!list->lines()[0].reveal->isVisible());
        QCOMPARE(list->summary()->text(), u"1 failed"_s);
    }

    // Several rows come down in one run into the folder the user picks.
    void severalRowsDownloadIntoAFolder() {
        open(page({u"logs/"_s}, {{u"a.txt"_s}, {u"b.txt"_s}}));
        m_harness->aws.answer(listing, page({}, {{u"logs/x"_s, 1}}));
        table()->selectAll();
        // selectAll puts the folder and both objects in the selection in row order.
        QCOMPARE(browser()->selectedKeys(), (QStringList{u"logs/"_s, u"a.txt"_s, u"b.txt"_s}));
        // A multi-selection clears the single selection, so nothing is previewed.
        QVERIFY(!browser()->selection()); // no preview of several
        std::unique_ptr<QMenu> menu(view()->contextMenu(*browser()->entries().find(u"a.txt"_s)));
        QCOMPARE(menuTexts(menu.get()),
                 (QStringList{u"Download 3 Items…"_s, u"—"_s, u"Copy S3 URI"_s, u"—"_s,
                              u"Delete 3 Items…"_s}));
        menu->actions()[0]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(browser()->transfers().activeCount() == 0 &&
                                     !browser()->transfers().rows().isEmpty(),
                                 20000);
        QList<QStringList> copies;
        for (const QStringList& call : m_harness->aws.calls())
            if (call.mid(0, 2) == QStringList{u"s3"_s, u"cp"_s})
                copies << call;
        QCOMPARE(copies.size(), 1);
        // One recursive copy from the bucket root: every row of the level is chosen, so no include
        // or exclude filters are passed.
        QCOMPARE(copies[0][2], u"s3://my-bucket/"_s);
        // The whole level is chosen: nothing to filter.
        QVERIFY(copies[0].contains(u"--recursive"_s));
        const QString line = copies[0].join(u' ');
        QVERIFY(!line.contains(u"--include="_s));
        for (const QString& name : {u"logs"_s, u"a.txt"_s, u"b.txt"_s})
            QVERIFY2(!line.contains(u"--exclude="_s + name), qPrintable(name));
        // The target path lies in the downloads folder the chooseFolder callback returned.
        QCOMPARE(QFileInfo(copies[0][3]).path(), m_downloads.path());
    }

    // Files dropped from a file manager go up into the level, or into the folder row they
    // land on; a name that exists asks once.
    void droppedFilesUpload() {
        open(page({u"logs/"_s}, {{u"a.txt"_s}}));
        QTemporaryDir local;
        // Two empty local files, one clashing with the listed a.txt.
        for (const QString& name : {u"a.txt"_s, u"new.txt"_s}) {
            QFile file(local.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QList<QUrl> urls{QUrl::fromLocalFile(local.filePath(u"a.txt"_s)),
                               QUrl::fromLocalFile(local.filePath(u"new.txt"_s))};
        // A one-pixel spot five pixels above the viewport's bottom, below the two rows, so the
        // drop lands on no row.
        const QRect emptySpace(0, table()->viewport()->height() - 5, 1, 1);
        drop(urls, emptySpace.center());
        // The conflict question comes once and names only the clashing file.
        QCOMPARE(m_clashes, QStringList{u"a.txt"_s});
        QTRY_VERIFY_WITH_TIMEOUT(browser()->transfers().activeCount() == 0, 20000);
        QStringList staged;
        for (const QStringList& call : m_harness->aws.calls())
            if (call.mid(0, 2) == QStringList{u"s3"_s, u"cp"_s})
                staged << call[3];
        // Both files in one run means one copy whose destination is the level's root.
        QCOMPARE(staged, QStringList{u"s3://my-bucket/"_s});            // both files in one run
        QTRY_VERIFY_WITH_TIMEOUT(browser()->phase().isLoaded(), 20000); // listed again

        // On a folder row: into that folder, without asking.
        m_clashes.clear();
        drop({urls[0]}, table()->visualRect(view()->rows()->index(rowOf(u"logs/"_s), 0)).center());
        QVERIFY(m_clashes.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(browser()->transfers().activeCount() == 0, 20000);
        // The refresh after an upload may already have listed the level again.
        const auto lastCopy = [this] {
            const QList<QStringList> calls = m_harness->aws.calls();
            for (auto call = calls.crbegin(); call != calls.crend(); ++call)
                if (call->mid(0, 2) == QStringList{u"s3"_s, u"cp"_s})
                    return call->mid(0, 4);
            return QStringList();
        };
        QCOMPARE(lastCopy(), (QStringList{u"s3"_s, u"cp"_s, local.filePath(u"a.txt"_s),
                                          u"s3://my-bucket/logs/a.txt"_s}));

        // The Upload button's files, with Keep Both.
        m_picked = {local.filePath(u"a.txt"_s)};
        view()->uploadButton()->click();
        // The Upload button asks for files, not folders.
        QCOMPARE(m_openedFolders, QList<bool>{false});
        QTRY_VERIFY_WITH_TIMEOUT(browser()->transfers().activeCount() == 0, 20000);
        QCOMPARE(lastCopy(), (QStringList{u"s3"_s, u"cp"_s, local.filePath(u"a.txt"_s),
                                          u"s3://my-bucket/a (2).txt"_s}));
    }

    // Closing with transfers running asks; Keep Open keeps them going.
    void closingWithTransfersAsks() {
        open(page({}, {{u"a.txt"_s}}));
        // s3 cp only sleeps, keeping one download active.
        script(u"s3-cp"_s, "sleep 30\n");
        select(u"a.txt"_s);
        pane()->downloadButton()->click();
        QCOMPARE(browser()->transfers().activeCount(), 1);
        m_closingAnswer = BucketDialogs::Closing::keepOpen;
        // close() returns false when the close is refused; the question was given a count of 1.
        QVERIFY(!m_window->close());
        QCOMPARE(m_closingAsked, QList<int>{1});
        QCOMPARE(browser()->transfers().activeCount(), 1);
        m_closingAnswer = BucketDialogs::Closing::cancelTransfers;
        // With Cancel Transfers, the window closes and the download is cancelled.
        m_window->close();
        QTRY_VERIFY(!m_window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(browser()->transfers().activeCount(), 0, 10000);
        QCOMPARE(browser()->transfers().rows()[0].state, TransferRow::State::cancelled);
        // Hidden entries are listed too, so a leftover partial file would show whatever its name.
        const QStringList left = QDir(m_downloads.path()).entryList(QDir::Hidden | QDir::Dirs);
        QVERIFY2(!left.join(u' ').contains(u"skylet-part"_s), qPrintable(left.join(u' ')));
    }

    void contextMenuOfEachKind() {
        open(page({u"logs/"_s}, {{u"a.txt"_s}}));
        const S3Entry* folder = browser()->entries().find(u"logs/"_s);
        QVERIFY(folder);
        std::unique_ptr<QMenu> menu(view()->contextMenu(*folder));
        QCOMPARE(menuTexts(menu.get()), (QStringList{u"Open"_s, u"Download…"_s, u"—"_s,
                                                     u"Copy S3 URI"_s, u"—"_s, u"Delete…"_s}));
        // Index 3 is Copy S3 URI, after Open, Download… and the separator.
        menu->actions()[3]->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"s3://my-bucket/logs/"_s);
        // Index 0 is Open, which navigates into the folder.
        menu->actions()[0]->trigger();
        QCOMPARE(browser()->prefix(), u"logs/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
    }

    // An object's menu copies a share link for the lifetime chosen and the footer says until
    // when it works, or that it ends early with the profile's sign-in; a folder's menu has none.
    void shareLinkFromTheMenu() {
        const QString url =
            u"https://my-bucket.s3.eu-west-1.amazonaws.com/a.txt?X-Amz-Signature=1"_s;
        // presign answers with the same url whatever the lifetime, so the lifetime is checked from
        // the recorded arguments instead.
        m_harness->aws.answer(u"s3-presign"_s, url.toUtf8() + '\n');
        open(page({u"logs/"_s}, {{u"a.txt"_s}}));
        std::unique_ptr<QMenu> folderMenu(
            view()->contextMenu(*browser()->entries().find(u"logs/"_s)));
        QVERIFY(!menuTexts(folderMenu.get()).contains(u"Copy Share Link"_s));

        // item indexes the submenu: 0 for one hour, 1 for one day, 2 for seven days.
        const auto share = [this, &url](int item) {
            std::unique_ptr<QMenu> menu(
                view()->contextMenu(*browser()->entries().find(u"a.txt"_s)));
            QAction* entry = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == u"Copy Share Link"_s)
                    entry = action;
            QVERIFY(entry && entry->menu());
            QCOMPARE(menuTexts(entry->menu()),
                     (QStringList{u"For 1 Hour"_s, u"For 1 Day"_s, u"For 7 Days"_s}));
            // Clearing the clipboard first lets the wait tell the new copy from an earlier one.
            QGuiApplication::clipboard()->clear();
            entry->menu()->actions()[item]->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), url, 20000);
        };
        share(1);
        QVERIFY(view()->shareNote()->isVisible());
        QVERIFY2(
            view()->shareNote()->textLabel()->text().startsWith(u"Link copied. It works until "_s),
            qPrintable(view()->shareNote()->textLabel()->text()));
        QStringList lifetimes;
        for (const QStringList& call : m_harness->aws.calls())
            if (call.size() > 4 && call[1] == u"presign"_s)
                lifetimes << call[4];
        QCOMPARE(lifetimes, QStringList{u"86400"_s});

        // A sign-in ending two hours from now is shorter than seven days, so the link ends early
        // and the note says so, naming the profile dev.
        browser()->setSessionEnd([](const QString&) -> std::optional<QDateTime> {
            return QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
        });
        share(2);
        const QString note = view()->shareNote()->textLabel()->text();
        QVERIFY2(note.startsWith(u"Link copied. It stops working at "_s) &&
                     note.endsWith(u", when the sign-in of “dev” ends."_s),
                 qPrintable(note));
    }

    // The note names the local time alone for today, with the date otherwise; a link that ends
    // with the sign-in says so and names the profile.
    void shareLinkNoteWording_data() {
        QTest::addColumn<QDateTime>("endsAt");
        QTest::addColumn<bool>("early");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("start");
        // endsAt is relative to this fixed now. withDate is true when the end falls on a later day
        // in UTC: 1.5 hours stays today, while 20 hours crosses midnight.
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);
        QTest::newRow("an hour") << now.addSecs(3600) << false << false
                                 << u"Link copied. It works until "_s;
        QTest::newRow("a week") << now.addDays(7) << false << true
                                << u"Link copied. It works until "_s;
        QTest::newRow("sign-in ends today")
            << now.addSecs(5400) << true << false << u"Link copied. It stops working at "_s;
        QTest::newRow("sign-in ends tomorrow")
            << now.addSecs(20 * 3600) << true << true << u"Link copied. It stops working at "_s;
    }
    void shareLinkNoteWording() {
        QFETCH(const QDateTime, endsAt);
        QFETCH(const bool, early);
        QFETCH(const bool, withDate);
        QFETCH(const QString, start);
        m_state.reset(); // no window opens, so nothing starts up
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);
        // The US locale and UTC are pinned, so the expected time text is built by the same Format
        // functions rather than written out.
        const icu::Locale& us = icu::Locale::getUS();
        const QTimeZone zone = QTimeZone::utc();
        const QString when = withDate ? Format::shortDateTime(endsAt, us, zone)
                                      : Format::shortTime(endsAt, us, zone);
        const QString note = BucketText::shareLinkNote(endsAt, early, u"dev"_s, now, us, zone);
        QCOMPARE(note, start + when + (early ? u", when the sign-in of “dev” ends."_s : u"."_s));
        // lifetime() takes seconds: 3,600, 86,400 and 604,800 give the three menu wordings.
        QCOMPARE(BucketText::lifetime(3600), u"1 Hour"_s);
        QCOMPARE(BucketText::lifetime(86400), u"1 Day"_s);
        QCOMPARE(BucketText::lifetime(604800), u"7 Days"_s);
    }

    // The header shows the bucket's own region once read, and the window's until then.
    void headerShowsTheBucketsRegion() {
        // Overrides the location answered in init() before the window opens.
        m_harness->aws.answer(u"s3api-get-bucket-location"_s,
                              "{\"LocationConstraint\":\"ap-south-2\"}");
        open(page({}, {{u"a.txt"_s}}));
        QTRY_COMPARE_WITH_TIMEOUT(browser()->region(), u"ap-south-2"_s, 20000);
        QVERIFY(shows(m_window.get(), u"ap-south-2"_s));
        // Once the bucket's own region is read, the window's region is no longer shown.
        QVERIFY(!shows(m_window.get(), u"eu-west-1"_s));
    }

    void filterNarrowsTheRows() {
        open(page({}, {{u"apple.txt"_s}, {u"banana.txt"_s}, {u"grape.log"_s}}));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // Ctrl+F moves focus to the filter field.
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(view()->filterField()->hasFocus());
        QTest::keyClicks(view()->filterField(), u"ap"_s);
        // "ap" matches apple.txt and grape.log anywhere in the name, so 2 of 3 rows remain.
        QTRY_COMPARE(table()->model()->rowCount(), 2);
        QVERIFY(shows(m_window.get(), u"2 of 3 items"_s));
        // Escape clears the filter and all rows return.
        QTest::keyClick(view()->filterField(), Qt::Key_Escape);
        QCOMPARE(view()->filterField()->text(), QString());
        QTRY_COMPARE(table()->model()->rowCount(), 3);
        QVERIFY(shows(m_window.get(), u"3 items"_s));
    }

    // A filter that hides every loaded row says so, at this level and the next, and offers the
    // next page while there is one.
    void filterHidingEverythingSaysWhy() {
        open(page({u"logs/"_s}, {{u"apple.txt"_s}, {u"banana.txt"_s}}, u"next"_s));
        // No loaded name contains "App-105"; the note counts all 3 loaded items, the folder
        // included.
        view()->filterField()->setText(u"App-105"_s);
        QTRY_COMPARE(table()->model()->rowCount(), 0);
        QVERIFY(shows(m_window.get(), u"No matches in 3 loaded items"_s));
        QVERIFY(!shows(m_window.get(), u"This folder is empty."_s));
        QPushButton* more = nullptr;
        // Load More is looked for only among the table's siblings, as the button offered with the
        // note.
        for (QPushButton* button : table()->parentWidget()->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == u"Load More"_s)
                more = button;
        QVERIFY(more);
        // The next page brings app-105.log, which the filter "App-105" matches despite its
        // different case.
        m_harness->aws.answer(listing, page({}, {{u"app-105.log"_s}}));
        more->click();
        QTRY_COMPARE(table()->model()->rowCount(), 1);
        // Once a row matches, the no-match note goes.
        QVERIFY(!shows(m_window.get(), u"No matches in 4 loaded items"_s));

        // The filter stays on the next level, and the blank table still says why.
        m_harness->aws.answer(listing, page({}, {{u"logs/x.txt"_s}}));
        // The filter is carried into logs/. There, one loaded item and no token mean no Load More.
        browser()->open(u"logs/"_s);
        QTRY_VERIFY(browser()->phase().isLoaded());
        QCOMPARE(view()->filterField()->text(), u"App-105"_s);
        QTRY_VERIFY(shows(m_window.get(), u"No matches in 1 loaded item"_s));
        QVERIFY(!shows(m_window.get(), u"Load More"_s));
    }

    void selectionSurvivesAMergedPage() {
        open(page({}, {{u"b1"_s}, {u"b2"_s}, {u"b3"_s}}, u"next"_s));
        m_harness->aws.answer(getObject, {}, 0, {}, 30);
        select(u"b2"_s);
        // b2 starts at row 1, after b1.
        QCOMPARE(rowOf(u"b2"_s), 1);
        auto* more = visibleButton(u"Load More"_s);
        QVERIFY(more && more->isVisible());

        // The next page sorts in before the selected row.
        m_harness->aws.answer(listing, page({}, {{u"a1"_s}, {u"a2"_s}, {u"c1"_s}}));
        more->click();
        QTRY_COMPARE(browser()->entries().size(), 6);
        QCOMPARE(rowOf(u"b2"_s), 3);
        QCOMPARE(selectedKey(), u"b2"_s);
        QCOMPARE(browser()->selection(), u"b2"_s);
        QVERIFY(shows(m_window.get(), u"6 items"_s));
        // Page two has no token, so Load More goes away.
        QVERIFY(!shows(m_window.get(), u"Load More"_s));
    }

    void furtherPageErrorKeepsRows() {
        open(page({}, {{u"b1"_s}}, u"next"_s));
        // A later page fails with exit 255; the loaded row stays and Load More is still offered
        // for another try.
        m_harness->aws.answer(listing, {}, 255, "\nExpired token\n");
        visibleButton(u"Load More"_s)->click();
        QTRY_VERIFY(shows(m_window.get(), u"Expired token"_s));
        QVERIFY(shows(m_window.get(), u"1 item"_s));
        QVERIFY(shows(m_window.get(), u"Load More"_s));
    }

    // Assistive technology can name every control the window offers, in each of its states.
    void everyControlHasAName_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("rows, a folder opened, a preview and a saved download") << u"loaded"_s;
        QTest::newRow("listing failed") << u"listing failed"_s;
        QTest::newRow("large file") << u"large"_s;
        QTest::newRow("preview failed") << u"preview failed"_s;
    }

    void everyControlHasAName() {
        QFETCH(const QString, state);
        // Each state is set up through the window before the accessible-name walk.
        if (state == u"listing failed") {
            open({}, 255, "\nAccess Denied\n");
            QVERIFY(visibleButton(u"Retry"_s));
        } else if (state == u"large") {
            open(page({}, {{u"dump.bin"_s, 30'000'000}}));
            select(u"dump.bin"_s);
            QVERIFY(visibleButton(u"Preview Anyway"_s));
        } else if (state == u"preview failed") {
            open(page({}, {{u"a.txt"_s}}));
            m_harness->aws.answer(getObject, {}, 1, "\nAccess Denied\n");
            select(u"a.txt"_s);
            QTRY_COMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::failed);
        } else {
            // The token T2 makes Load More show, which is checked at the end.
            open(page({u"logs/"_s}, {{u"a.txt"_s}, {u"b.txt"_s}}, u"T2"_s));
            // Visit a folder and come back, so back and the crumbs are live.
            browser()->open(u"logs/"_s);
            QTRY_VERIFY(browser()->phase().isLoaded());
            browser()->back();
            QTRY_VERIFY(browser()->phase().isLoaded());
            select(u"a.txt"_s);
            QTRY_COMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::ready);
            // The script writes one byte to its fourth argument, the copy's target, so the
            // download finishes and Show in Folder appears.
            script(u"s3-cp"_s, "printf x > \"$4\"\n");
            pane()->downloadButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(shows(m_window.get(), u"Show in Folder"_s), 20000);
            QVERIFY(visibleButton(u"Load More"_s));
        }
        // Lists every focusable control without an accessible name; the list doubles as the
        // failure message.
        const QStringList unnamed = accessible::unnamedFocusableControls(m_window.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }

    void closingDeletesThePreviews() {
        open(page({}, {{u"a.txt"_s}}));
        select(u"a.txt"_s);
        QTRY_COMPARE(browser()->preview().kind, BucketBrowser::Preview::Kind::ready);
        const QString previews = browser()->previewDirectory();
        QVERIFY(QDir(previews).exists());
        m_window->close();
        // Checked straight after close(), with no waiting, so the preview folder is removed during
        // the close.
        QVERIFY(!QDir(previews).exists());
    }
};

// Creates the application object QTest needs for widgets and runs every private slot. The moc
// include that follows is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBucketWindow)
#include "tst_bucketwindow.moc"

/*
 * Shows one bucket in a stack of three pages: a spinner while start-up runs, a warning when the
 * tool is missing, and the browser view once it exists. The first show starts a coroutine that
 * awaits the app state's bootstrap and then builds the browser and its view. render picks the page
 * from that state. A user close with transfers running is held back until the closing question is
 * answered. closeBrowser runs on close, on quit and on destruction.
 */
#include "views/bucket/BucketWindow.h"

#include "models/AppState.h"
#include "models/BucketBrowser.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/bucket/BucketBrowserView.h"
#include "views/bucket/SymbolLabel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

BucketWindow::BucketWindow(AppState& state, BucketTarget target, BucketDialogs dialogs,
                           QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_target(std::move(target))
    , m_dialogs(std::move(dialogs))
    , m_pages(new QStackedWidget(this))
    , m_waiting(new QWidget(m_pages))
    , m_noTool(new QWidget(m_pages)) {
    setWindowTitle(m_target.bucket);
    setMinimumSize(680, 360);
    Layouts::column(this, 0)->addWidget(m_pages);

    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->addWidget(new Spinner(m_waiting), 0, Qt::AlignCenter);
    auto* noTool = new QVBoxLayout(m_noTool);
    auto* missing = new SymbolLabel(m_noTool);
    missing->setSymbol(QStringLiteral("exclamationmark.triangle"), Typography::orange());
    missing->setTextColor(Typography::orange());
    missing->setText(QStringLiteral("AWS CLI not found"));
    noTool->addWidget(missing, 0, Qt::AlignCenter);
    m_pages->addWidget(m_waiting);
    m_pages->addWidget(m_noTool);

    // Either change can move the window from waiting to the missing-tool page, so both re-render.
    connect(&m_state, &AppState::locatedChanged, this, &BucketWindow::render);
    connect(&m_state, &AppState::awsURLChanged, this, &BucketWindow::render);
    // Quitting skips the windows' close events; the previews must go all the same.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &BucketWindow::closeBrowser);
    // The window starts on the waiting or missing-tool page until a browser exists.
    render();
}

BucketWindow::~BucketWindow() {
    // The browser is a child of this window, so it is closed here before the base destructor
    // deletes it.
    closeBrowser();
}

void BucketWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once per window: showing it again neither makes a second browser nor reloads.
    if (!m_startTask && !m_browser)
        m_startTask =
            TaskHandle::start([self = QPointer<BucketWindow>(this)](std::stop_token stop) {
                // A QPointer is captured because the window may be deleted while the coroutine
                // waits.
                return startBody(self, stop);
            });
}

int BucketWindow::activeTransfers() const noexcept {
    return m_browser ? m_browser->transfers().activeCount() : 0;
}

void BucketWindow::closeEvent(QCloseEvent* event) {
    // Closing the window asks; quitting asked already, or was not the user's doing.
    const int running = activeTransfers();
    if (!m_closeAnyway && running > 0) {
        event->ignore();
        // A second close request while the question is open changes nothing, so only one dialog is
        // shown.
        if (m_asking)
            return;
        m_asking = true;
        QPointer<BucketWindow> self(this);
        m_dialogs.closing(this, running, [self](BucketDialogs::Closing answer) {
            // The answer can arrive after the window is gone.
            if (!self)
                return;
            self->m_asking = false;
            if (answer == BucketDialogs::Closing::cancelTransfers) {
                self->m_closeAnyway = true;
                // The close is retried after the dialog has finished. m_closeAnyway lets it
                // through, and self as context drops the retry if the window was deleted.
                QTimer::singleShot(0, self, &QWidget::close);
            }
        });
        return;
    }
    closeBrowser();
    QWidget::closeEvent(event);
}

QCoro::Task<> BucketWindow::startBody(QPointer<BucketWindow> self, std::stop_token stop) {
    try {
        QPointer<AppState> state(&self->m_state);
        co_await state->bootstrap();
        // Everything is checked again after the await: the window may be gone, stopped, or already
        // holding a browser.
        if (!self || stop.stop_requested() || self->m_browser)
            co_return;
        self->makeBrowser();
    } catch (...) {
        // Start-up reports its own failures in the app state; the window keeps waiting.
    }
}

void BucketWindow::makeBrowser() {
    std::optional<S3Client> s3 = m_state.s3(m_target.profile, m_target.region);
    // Without a client the window stays on the waiting or missing-tool page that render picks.
    if (!s3) {
        render();
        return;
    }
    m_browser = new BucketBrowser(m_target, std::move(*s3), this);
    connect(m_browser, &BucketBrowser::otherBucketRequested, this, [this](const QString& bucket) {
        Q_EMIT openBucketRequested(BucketTarget{bucket, m_target.profile, m_target.region});
    });
    // The view is added to the stack before render, so render can switch to it.
    m_view = new BucketBrowserView(*m_browser, m_dialogs, m_pages);
    m_pages->addWidget(m_view);
    render();
    // start runs only after the view exists and is shown.
    m_browser->start();
    m_browser->readRegion();
}

void BucketWindow::render() {
    // Order of precedence: the browser view first, then missing-tool once located without a URL,
    // otherwise the waiting page.
    if (m_view)
        m_pages->setCurrentWidget(m_view);
    else if (m_state.located() && !m_state.awsURL())
        m_pages->setCurrentWidget(m_noTool);
    else
        m_pages->setCurrentWidget(m_waiting);
}

void BucketWindow::closeBrowser() {
    // This can run more than once: on close, on quit and from the destructor. The null check
    // covers windows that never got a browser.
    m_startTask.clear();
    if (m_browser)
        m_browser->close();
}

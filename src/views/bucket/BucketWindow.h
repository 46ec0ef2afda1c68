#pragma once

#include "core/TaskHandle.h"
#include "models/WindowTargets.h"
#include "views/bucket/BucketDialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <stop_token>

class AppState;
class BucketBrowser;
class BucketBrowserView;
class QStackedWidget;
class SymbolLabel;
class Spinner;

// The window of one bucket. Once start-up has found the tool it creates the bucket's browser
// and shows it; closing the window, or quitting, closes the browser, cancels its transfers
// (asking first when the user closes it) and deletes its previews.
class BucketWindow final : public QWidget {
    Q_OBJECT

public:
    BucketWindow(AppState& state, BucketTarget target,
                 BucketDialogs dialogs = BucketDialogs::system(), QWidget* parent = nullptr);
    ~BucketWindow() override;

    [[nodiscard]] const BucketTarget& target() const noexcept { return m_target; }
    // Null until start-up has made it.
    [[nodiscard]] BucketBrowser* browser() const noexcept { return m_browser; }
    [[nodiscard]] BucketBrowserView* browserView() const noexcept { return m_view; }
    // Transfers queued or running in this window.
    [[nodiscard]] int activeTransfers() const noexcept;
    // The app is quitting: closing cancels the transfers without asking.
    void prepareToQuit() noexcept { m_closeAnyway = true; }

Q_SIGNALS:
    // An address of another bucket was typed: that bucket's window should open, for the same
    // profile and region.
    void openBucketRequested(const BucketTarget& target);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static QCoro::Task<> startBody(QPointer<BucketWindow> self, std::stop_token stop);
    void makeBrowser();
    void render();
    void closeBrowser();

    AppState& m_state;
    BucketTarget m_target;
    BucketDialogs m_dialogs;
    bool m_asking = false;      // the question about running transfers is open
    bool m_closeAnyway = false; // quitting, or the user chose to cancel the transfers
    TaskHandle m_startTask;
    BucketBrowser* m_browser = nullptr;
    BucketBrowserView* m_view = nullptr;

    QStackedWidget* m_pages;
    QWidget* m_waiting;
    QWidget* m_noTool;
};

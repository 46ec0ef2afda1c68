#pragma once

#include "views/bucket/SaveFlow.h"

#include <QWidget>

class BucketBrowser;
class ElidedLabel;
class PreviewView;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QUrl;
class SymbolLabel;

// The right side of a bucket window: the selected object's details with its download and copy
// buttons, above the automatic preview in its current state.
class PreviewPane final : public QWidget {
    Q_OBJECT

public:
    PreviewPane(BucketBrowser& browser, SavePanel savePanel, QWidget* parent = nullptr);

    // Opens a link from a previewed document: http, https and mailto only, as the bucket's
    // content is not to be trusted with other handlers.
    static bool openLink(const QUrl& url);

    // The parts tests read.
    [[nodiscard]] PreviewView* previewView() const noexcept { return m_preview; }
    [[nodiscard]] QPushButton* downloadButton() const noexcept { return m_download; }
    [[nodiscard]] QToolButton* copyButton() const noexcept { return m_copy; }
    [[nodiscard]] QProgressBar* progressBar() const noexcept { return m_progress; }
    [[nodiscard]] QLabel* progressText() const noexcept { return m_progressText; }
    [[nodiscard]] QPushButton* cancelButton() const noexcept { return m_cancel; }
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] QString failureText() const;

private:
    void render();
    void renderPreview();
    void renderProgress();
    void downloadSelection();
    void copySelection();

    BucketBrowser& m_browser;
    SavePanel m_savePanel;

    QStackedWidget* m_pages;
    QLabel* m_hint;
    QWidget* m_object;
    ElidedLabel* m_name;
    QLabel* m_info;
    QPushButton* m_download;
    QToolButton* m_copy;

    QStackedWidget* m_content;
    QWidget* m_none;
    QWidget* m_loading;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QPushButton* m_cancel;
    QWidget* m_cancelled;
    PreviewView* m_preview;
    QWidget* m_tooLarge;
    QLabel* m_tooLargeText;
    QWidget* m_failed;
    SymbolLabel* m_failedText;
    QWidget* m_archived;
    QLabel* m_cutNote;
};

/*
 * Shows the entry selected in a BucketBrowser. It holds a hint page for no selection or a folder,
 * and an object page with name, size, storage class, Download, Copy S3 URI, and a stack of preview
 * states. render picks the page on selectionChanged and entriesChanged. renderPreview picks the
 * state from browser.preview() on previewChanged. renderProgress updates the download bar on
 * previewProgressChanged. The state pages send their buttons back to the browser through
 * previewSelection(true) and cancelPreview. Markdown links are filtered by openLink, and downloads
 * go through SaveFlow with the injected save panel.
 */
#include "views/bucket/PreviewPane.h"

#include "models/BucketBrowser.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/PreviewView.h"
#include "platform/Typography.h"
#include "services/S3Path.h"
#include "views/bucket/BucketText.h"
#include "views/bucket/SymbolLabel.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// A block centred in its page: 20 of padding, 10 between items.
QVBoxLayout* centredColumn(QWidget* page) {
    // The leading stretch here pairs with the trailing stretch each caller adds, which centres the
    // block vertically.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addStretch();
    return layout;
}

QString s3URI(const QString& bucket, const QString& key) {
    return u"s3://" + bucket + u'/' + key;
}

} // namespace

// The save panel is kept so that every download from this pane uses the same save dialog.
PreviewPane::PreviewPane(BucketBrowser& browser, SavePanel savePanel, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_savePanel(std::move(savePanel))
    , m_pages(new QStackedWidget(this))
    , m_hint(Layouts::label(QString(), this))
    , m_object(new QWidget(this))
    , m_name(new ElidedLabel(m_object))
    , m_info(Layouts::label(QString(), m_object))
    , m_download(new QPushButton(QStringLiteral("Download…"), m_object))
    , m_copy(new QToolButton(m_object))
    , m_content(new QStackedWidget(m_object))
    , m_none(new QWidget(m_content))
    , m_loading(new QWidget(m_content))
    , m_progress(new QProgressBar(m_loading))
    , m_progressText(Layouts::label(QString(), m_loading))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), m_loading))
    , m_cancelled(new QWidget(m_content))
    , m_preview(new PreviewView(m_content))
    , m_tooLarge(new QWidget(m_content))
    , m_tooLargeText(Layouts::label(QString(), m_tooLarge))
    , m_failed(new QWidget(m_content))
    , m_failedText(new SymbolLabel(m_failed))
    , m_archived(new QWidget(m_content))
    , m_cutNote(Layouts::label(QString(), m_object)) {
    // Keeps the pane wide enough for the details row and the 240-wide progress bar.
    setMinimumWidth(260);
    Layouts::column(this, 0)->addWidget(m_pages);

    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    Typography::apply(m_hint, TextStyle::body, Tone::secondary);
    // The top-level stack switches only between the hint and the object page. The preview states
    // live in m_content inside the object page.
    m_pages->addWidget(m_hint);
    m_pages->addWidget(m_object);

    // Details row
    auto* details = new QWidget(m_object);
    auto* row = new QHBoxLayout(details);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* texts = new QWidget(details);
    auto* textColumn = Layouts::column(texts, 2);
    m_name->setElideMode(Qt::ElideMiddle);
    m_name->setFont(Typography::font(TextStyle::headline));
    textColumn->addWidget(m_name);
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Typography::apply(m_info, TextStyle::caption, Tone::secondary);
    textColumn->addWidget(m_info);
    row->addWidget(texts, 1, Qt::AlignTop);
    Typography::makeBordered(m_download);
    row->addWidget(m_download, 0, Qt::AlignTop);
    m_copy->setIcon(Icons::symbol(QStringLiteral("link"), palette().color(QPalette::ButtonText)));
    m_copy->setToolTip(QStringLiteral("Copy S3 URI"));
    m_copy->setAccessibleName(QStringLiteral("Copy S3 URI"));
    m_copy->setAccessibleDescription(
        QStringLiteral("Puts the file's s3:// address on the clipboard"));
    m_download->setAccessibleDescription(QStringLiteral("Saves the file on this computer"));
    // The text, Markdown and PDF views take focus for scrolling and selecting.
    for (auto* view : m_preview->findChildren<QAbstractScrollArea*>(Qt::FindDirectChildrenOnly)) {
        view->setAccessibleName(QStringLiteral("Preview"));
        view->setAccessibleDescription(QStringLiteral("The contents of the selected file"));
    }
    m_copy->setAutoRaise(true);
    row->addWidget(m_copy, 0, Qt::AlignTop);

    auto* divider = new QFrame(m_object);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    auto* objectColumn = Layouts::column(m_object, 0);
    objectColumn->addWidget(details);
    objectColumn->addWidget(divider);
    objectColumn->addWidget(m_content, 1);
    m_cutNote->setText(QStringLiteral("Showing the first 1 MB"));
    m_cutNote->setContentsMargins(10, 4, 10, 6);
    Typography::apply(m_cutNote, TextStyle::caption, Tone::secondary);
    // Hidden until renderPreview finds a text or Markdown file longer than the view reads.
    m_cutNote->hide();
    objectColumn->addWidget(m_cutNote);

    // The view opens links itself; only the schemes a web page may use go out.
    QTextBrowser* markdown = m_preview->markdownView();
    // Every handler that m_preview had on anchorClicked is removed, so link clicks reach only
    // openLink.
    disconnect(markdown, &QTextBrowser::anchorClicked, m_preview, nullptr);
    connect(markdown, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { openLink(url); });

    // Preview states
    {
        auto* layout = centredColumn(m_loading);
        auto* label = Layouts::label(QStringLiteral("Downloading preview…"), m_loading);
        Typography::apply(label, TextStyle::callout, Tone::secondary);
        layout->addWidget(label, 0, Qt::AlignHCenter);
        // The bar shows no percentage text; the size figures go in m_progressText below it.
        m_progress->setTextVisible(false);
        m_progress->setMaximumWidth(240);
        m_progress->setAccessibleName(QStringLiteral("Preview download"));
        layout->addWidget(m_progress, 0, Qt::AlignHCenter);
        Typography::apply(m_progressText, TextStyle::caption, Tone::secondary);
        layout->addWidget(m_progressText, 0, Qt::AlignHCenter);
        Typography::makeBordered(m_cancel);
        m_cancel->setAccessibleDescription(QStringLiteral("Stops downloading the preview"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { m_browser.cancelPreview(); });
        layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    {
        auto* layout = centredColumn(m_tooLarge);
        m_tooLargeText->setAlignment(Qt::AlignCenter);
        m_tooLargeText->setWordWrap(true);
        Typography::apply(m_tooLargeText, TextStyle::body, Tone::secondary);
        layout->addWidget(m_tooLargeText);
        auto* anyway = new QPushButton(QStringLiteral("Preview Anyway"), m_tooLarge);
        Typography::makeBordered(anyway);
        // "Preview Anyway" passes true to previewSelection, the same call that Retry and Preview
        // use below.
        connect(anyway, &QPushButton::clicked, this, [this] { m_browser.previewSelection(true); });
        layout->addWidget(anyway, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    {
        auto* layout = centredColumn(m_failed);
        m_failedText->setSymbol(QStringLiteral("exclamationmark.triangle"), Typography::orange());
        m_failedText->setTextColor(Typography::orange());
        m_failedText->setSelectable(true);
        m_failedText->setWordWrap(true);
        layout->addWidget(m_failedText);
        auto* retry = new QPushButton(QStringLiteral("Retry"), m_failed);
        Typography::makeBordered(retry);
        connect(retry, &QPushButton::clicked, this, [this] { m_browser.previewSelection(true); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    {
        auto* layout = centredColumn(m_archived);
        auto* text = Layouts::label(
            QStringLiteral("This object is archived. Restore it before previewing or downloading."),
            m_archived);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        Typography::apply(text, TextStyle::body, Tone::secondary);
        layout->addWidget(text);
        layout->addStretch();
    }
    {
        auto* layout = centredColumn(m_cancelled);
        auto* text = Layouts::label(QStringLiteral("Preview cancelled."), m_cancelled);
        text->setAlignment(Qt::AlignCenter);
        Typography::apply(text, TextStyle::body, Tone::secondary);
        layout->addWidget(text);
        auto* again = new QPushButton(QStringLiteral("Preview"), m_cancelled);
        Typography::makeBordered(again);
        connect(again, &QPushButton::clicked, this, [this] { m_browser.previewSelection(true); });
        layout->addWidget(again, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    // The first page added, m_none, becomes the stack's current page until renderPreview chooses
    // another.
    for (QWidget* page : {m_none, m_loading, static_cast<QWidget*>(m_preview), m_tooLarge, m_failed,
                          m_archived, m_cancelled})
        m_content->addWidget(page);

    connect(m_download, &QPushButton::clicked, this, &PreviewPane::downloadSelection);
    connect(m_copy, &QToolButton::clicked, this, &PreviewPane::copySelection);

    // Selection or listing changes redraw the whole pane. Preview and progress changes touch only
    // the content stack and the bar.
    connect(&m_browser, &BucketBrowser::selectionChanged, this, &PreviewPane::render);
    connect(&m_browser, &BucketBrowser::entriesChanged, this, &PreviewPane::render);
    connect(&m_browser, &BucketBrowser::previewChanged, this, &PreviewPane::renderPreview);
    connect(&m_browser, &BucketBrowser::previewProgressChanged, this, &PreviewPane::renderProgress);
    render();
}

void PreviewPane::render() {
    const std::optional<QString>& selection = m_browser.selection();
    // A selection whose entry is no longer in the listing is treated like no selection.
    const S3Entry* entry = selection ? m_browser.entries().find(*selection) : nullptr;
    const S3Object* object = entry ? entry->object() : nullptr;
    if (!object) {
        // An entry that has no object is a folder, so the hint tells the user to open it instead.
        m_hint->setText(entry ? QStringLiteral("Double-click a folder to open it.")
                              : QStringLiteral("Select a file to preview it."));
        m_pages->setCurrentWidget(m_hint);
        // Clearing the preview releases any file it was showing.
        m_preview->setFile(QString());
        return;
    }
    m_name->setText(S3Path::fileName(object->key));
    m_name->setToolTip(BucketText::plainTip(object->key));
    QString info = BucketText::size(object->size);
    // Storage class is added only when the object has one and it is not empty, for example "4.2 MB
    // · GLACIER".
    if (object->storageClass && !object->storageClass->isEmpty())
        info += u" · " + *object->storageClass;
    m_info->setText(info);
    m_pages->setCurrentWidget(m_object);
    // The preview state may already be settled for this object, so it is drawn right away.
    renderPreview();
}

void PreviewPane::renderPreview() {
    using Kind = BucketBrowser::Preview::Kind;
    const BucketBrowser::Preview& preview = m_browser.preview();
    switch (preview.kind) {
    case Kind::none:
        m_content->setCurrentWidget(m_none);
        break;
    case Kind::loading:
        // The bar is refreshed before its page is shown, so old figures never appear.
        renderProgress();
        m_content->setCurrentWidget(m_loading);
        break;
    case Kind::ready:
        m_preview->setFile(preview.file);
        m_content->setCurrentWidget(m_preview);
        break;
    case Kind::tooLarge:
        m_tooLargeText->setText(u"This file is " + BucketText::size(preview.size) +
                                u", so it isn't previewed automatically.");
        m_content->setCurrentWidget(m_tooLarge);
        break;
    case Kind::failed:
        m_failedText->setText(preview.message);
        m_content->setCurrentWidget(m_failed);
        break;
    case Kind::archived:
        m_content->setCurrentWidget(m_archived);
        break;
    case Kind::cancelled:
        m_content->setCurrentWidget(m_cancelled);
        break;
    case Kind::noSpace:
        // The no-space case reuses the failure page, with the needed and free sizes and the
        // location taken from preview.file.
        m_failedText->setText(u"Not enough space to preview: " + BucketText::size(preview.size) +
                              u" needed, " + BucketText::size(preview.free) + u" free in " +
                              preview.file + u'.');
        m_content->setCurrentWidget(m_failed);
        break;
    }
    // Text is read up to a limit; say so when the file goes on.
    const bool textual = m_preview->kind() == PreviewView::Kind::text ||
                         m_preview->kind() == PreviewView::Kind::markdown;
    // The cut note is shown only for a ready text or Markdown preview whose file on disk is longer
    // than PreviewView::textLimit.
    m_cutNote->setVisible(preview.kind == Kind::ready && textual &&
                          QFileInfo(preview.file).size() > PreviewView::textLimit);
    // A file no longer shown is let go, so a PDF or image does not stay open.
    if (preview.kind != Kind::ready)
        m_preview->setFile(QString());
}

void PreviewPane::renderProgress() {
    const BucketBrowser::PreviewProgress& progress = m_browser.previewProgress();
    // Figures are shown only while loading and while the browser reports the download as running.
    const bool running = m_browser.preview().kind == BucketBrowser::Preview::Kind::loading &&
                         m_browser.previewRunning();
    // Waiting for the selection to settle, or an object of unknown size: no figures yet.
    if (!running || progress.total <= 0) {
        // A 0..0 range makes the bar show a busy animation instead of a value.
        m_progress->setRange(0, 0);
        m_progressText->clear();
        return;
    }
    // Permille keeps the bar's int range whatever the object's size.
    const auto permille = static_cast<int>(std::min<std::int64_t>(
        1000, progress.received * 1000 / std::max<std::int64_t>(progress.total, 1)));
    m_progress->setRange(0, 1000);
    m_progress->setValue(permille);
    m_progressText->setText(BucketText::size(progress.received) + u" of " +
                            BucketText::size(progress.total));
}

QWidget* PreviewPane::currentPage() const {
    // Whichever preview-state page is current in the content stack.
    return m_content->currentWidget();
}

QString PreviewPane::failureText() const {
    // The message now on the failure page, which is used for both failed and no-space states.
    return m_failedText->text();
}

bool PreviewPane::openLink(const QUrl& url) {
    // The scheme is lowercased first, so "HTTPS" passes too. Any other scheme returns false and
    // nothing is opened.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    return QDesktopServices::openUrl(url);
}

void PreviewPane::downloadSelection() {
    const std::optional<QString>& selection = m_browser.selection();
    const S3Entry* entry = selection ? m_browser.entries().find(*selection) : nullptr;
    // Only an object can be saved. With a folder or no selection, the button does nothing.
    if (const S3Object* object = entry ? entry->object() : nullptr)
        SaveFlow::save(*object, m_browser, this, m_savePanel);
}

void PreviewPane::copySelection() {
    // Builds the address from the browser's bucket and the selected key, as s3URI shows.
    if (const std::optional<QString>& selection = m_browser.selection())
        QGuiApplication::clipboard()->setText(s3URI(m_browser.target().bucket, *selection));
}

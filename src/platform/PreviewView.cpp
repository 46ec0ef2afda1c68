#include "platform/PreviewView.h"

#include "platform/FileSize.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBrowser>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace {

// What a worker makes of an image file.
struct DecodedImage {
    QImage image;
    QSize fullSize;
    bool readable = false;
};

// Decodes path at wanted, or in full when wanted is not valid; takes no widget state.
DecodedImage decodeImage(const QString& path, QSize wanted) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    DecodedImage decoded;
    decoded.readable = reader.canRead();
    decoded.fullSize = reader.size();
    if (decoded.fullSize.isValid() && wanted.isValid()) {
        // Never more than the image itself, keeping its proportions.
        const QSize scaled =
            decoded.fullSize.width() <= wanted.width() &&
                    decoded.fullSize.height() <= wanted.height()
                ? decoded.fullSize
                : decoded.fullSize.scaled(wanted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (scaled != decoded.fullSize)
            reader.setScaledSize(scaled);
    }
    decoded.image = reader.read();
    return decoded;
}

} // namespace

// A document loaded on a worker for the GUI thread; deleted there unless taken.
class PdfHandover {
public:
    PdfHandover() = default;
    PdfHandover(const PdfHandover&) = delete;
    PdfHandover& operator=(const PdfHandover&) = delete;
    ~PdfHandover() {
        if (QPdfDocument* left = m_document.exchange(nullptr))
            left->deleteLater();
    }
    void give(QPdfDocument* document) noexcept { m_document.store(document); }
    [[nodiscard]] QPdfDocument* take() noexcept { return m_document.exchange(nullptr); }

private:
    std::atomic<QPdfDocument*> m_document = nullptr;
};

// An image scaled to fit, centred. Big images are decoded at the size they are drawn, not in
// full, and decoded again only when the view grows past that size. Decoding runs on the thread
// pool, so a large file never holds up the window; a result for a file or size no longer wanted
// is dropped.
class ImageCanvas final : public QWidget {
public:
    explicit ImageCanvas(QWidget* parent) : QWidget(parent) {}

    // Starts decoding path; done gets whether it could be read, once, unless another file comes
    // first.
    void setFile(const QString& path, std::function<void(bool)> done) {
        m_path = path;
        m_image = {};
        m_fullSize = {};
        m_done = std::move(done);
        update();
        if (!path.isEmpty())
            decode();
        else
            ++m_generation;
    }
    [[nodiscard]] const QImage& image() const noexcept { return m_image; }
    [[nodiscard]] bool decoding() const noexcept { return m_watcher != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (m_path.isEmpty() || !m_fullSize.isValid() || decoding())
            return;
        const QSize needed = target();
        if (m_image.isNull() || needed.width() > m_image.width() ||
            needed.height() > m_image.height())
            decode();
    }

    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull()) {
            // A large image takes a moment; say what the empty space is for.
            if (decoding()) {
                QPainter painter(this);
                painter.setPen(palette().color(QPalette::PlaceholderText));
                painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Opening image…"));
            }
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF shown = QSizeF(m_image.size())
                                 .scaled(QSizeF(fitBox()), Qt::KeepAspectRatio)
                                 .boundedTo(natural());
        const QRectF box((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                         shown.width(), shown.height());
        painter.drawImage(box, m_image);
    }

private:
    // The drawing area, a little inset so the image does not touch the edges.
    [[nodiscard]] QSize fitBox() const {
        return size().shrunkBy(QMargins(12, 12, 12, 12)).expandedTo(QSize(1, 1));
    }

    // Never blown up beyond its own size, in device-independent pixels.
    [[nodiscard]] QSizeF natural() const {
        if (!m_fullSize.isValid())
            return QSizeF(fitBox());
        return QSizeF(m_fullSize) / devicePixelRatioF();
    }

    // The pixel size worth decoding for the current view.
    [[nodiscard]] QSize target() const {
        const QSize box = fitBox() * devicePixelRatioF();
        if (!m_fullSize.isValid())
            return box;
        if (m_fullSize.width() <= box.width() && m_fullSize.height() <= box.height())
            return m_fullSize;
        return m_fullSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }

    void decode() {
        const quint64 generation = ++m_generation;
        auto promise = std::make_shared<QPromise<DecodedImage>>();
        QFuture<DecodedImage> future = promise->future();
        // The previous watcher goes with its result: only the newest decode is applied.
        delete m_watcher;
        m_watcher = new QFutureWatcher<DecodedImage>(this);
        auto* watcher = m_watcher;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (m_watcher == watcher)
                m_watcher = nullptr;
            if (generation != m_generation || watcher->future().resultCount() == 0)
                return;
            apply(watcher->future().result());
        });
        watcher->setFuture(future);
        update();
        promise->start();
        QThreadPool::globalInstance()->start([promise, path = m_path, wanted = target()] {
            promise->addResult(decodeImage(path, wanted));
            promise->finish();
        });
    }

    void apply(DecodedImage decoded) {
        const bool first = !m_fullSize.isValid();
        m_fullSize = decoded.fullSize;
        m_image = std::move(decoded.image);
        update();
        if (first && m_done)
            std::exchange(m_done, {})(!m_image.isNull() || decoded.readable);
        // The view grew while this was decoding.
        const QSize needed = target();
        if (m_fullSize.isValid() && !m_image.isNull() &&
            (needed.width() > m_image.width() || needed.height() > m_image.height()))
            decode();
    }

    QString m_path;
    QSize m_fullSize;
    QImage m_image;
    quint64 m_generation = 0;
    QFutureWatcher<DecodedImage>* m_watcher = nullptr;
    std::function<void(bool)> m_done;
};

namespace {

bool isImage(const QMimeType& type) {
    const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    return std::ranges::any_of(supported, [&type](const QByteArray& name) {
        return type.inherits(QString::fromLatin1(name));
    });
}

bool isText(const QMimeType& type) {
    // Source, scripts, JSON, YAML and the like all descend from text/plain in the shared MIME
    // database; a few structured formats only from their application types.
    static const QStringList textual{
        QStringLiteral("text/plain"),           QStringLiteral("application/json"),
        QStringLiteral("application/xml"),      QStringLiteral("application/x-yaml"),
        QStringLiteral("application/toml"),     QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/sql"),      QStringLiteral("application/javascript"),
        QStringLiteral("application/x-ndjson"),
    };
    return std::ranges::any_of(textual,
                               [&type](const QString& name) { return type.inherits(name); });
}

} // namespace

PreviewView::PreviewView(QWidget* parent)
    : QStackedWidget(parent)
    , m_empty(new QWidget(this))
    , m_image(new ImageCanvas(this))
    , m_pdfDocument(new QPdfDocument(this))
    , m_pdf(new QPdfView(this))
    , m_markdown(new QTextBrowser(this))
    , m_text(new QPlainTextEdit(this))
    , m_other(new QWidget(this))
    , m_otherIcon(new QLabel(m_other))
    , m_otherName(Layouts::label(QString(), m_other))
    , m_otherSize(Layouts::label(QString(), m_other))
    , m_open(new QPushButton(QStringLiteral("Open"), m_other)) {
    m_pdf->setDocument(m_pdfDocument);
    m_pdf->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdf->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    // Links in a previewed document open outside, never inside the preview.
    m_markdown->setOpenLinks(false);
    connect(m_markdown, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    m_markdown->setFrameShape(QFrame::NoFrame);

    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* column = new QVBoxLayout(m_other);
    column->setSpacing(8);
    column->addStretch();
    column->addWidget(m_otherIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_otherName, 0, Qt::AlignHCenter);
    column->addWidget(m_otherSize, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addStretch();
    m_otherName->setWordWrap(true);
    m_otherName->setAlignment(Qt::AlignHCenter);
    m_otherName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Typography::apply(m_otherName, Typography::TextStyle::headline);
    Typography::apply(m_otherSize, Typography::TextStyle::caption, Typography::Tone::secondary);
    Typography::makeBordered(m_open);
    connect(m_open, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_file)); });

    for (QWidget* page :
         {m_empty, static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_pdf),
          static_cast<QWidget*>(m_markdown), static_cast<QWidget*>(m_text), m_other})
        addWidget(page);
    setCurrentWidget(m_empty);
}

PreviewView::~PreviewView() = default;

QWidget* PreviewView::imageView() const noexcept {
    return m_image;
}

QSize PreviewView::decodedImageSize() const {
    return m_image->image().size();
}

QString PreviewView::otherText() const {
    return m_otherName->text() + u'\n' + m_otherSize->text();
}

PreviewView::Kind PreviewView::kindOf(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    if (type.inherits(QStringLiteral("text/markdown")))
        return Kind::markdown;
    if (isImage(type))
        return Kind::image;
    if (isText(type))
        return Kind::text;
    return Kind::other;
}

QString PreviewView::readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(textLimit);
    // Stateful: a character the limit cuts in half stays in the decoder instead of becoming a
    // replacement mark; broken sequences elsewhere do become U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QString PreviewView::breakLongLines(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / lineLimit + 1);
    qsizetype run = 0; // characters since the last line break
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Never between the halves of a surrogate pair.
        if (run >= lineLimit && c != u'\n' && !c.isLowSurrogate()) {
            out += u'\n';
            run = 0;
        }
        out += c;
        run = c == u'\n' ? 0 : run + 1;
    }
    return out;
}

void PreviewView::setFile(const QString& path) {
    if (path == m_file)
        return;
    m_file = path;
    ++m_pdfGeneration;
    if (m_kind == Kind::image)
        m_image->setFile(QString(), {});
    if (path.isEmpty()) {
        m_kind = Kind::none;
        m_pdfDocument->close();
        setCurrentWidget(m_empty);
        return;
    }
    ++m_loads;
    m_kind = kindOf(path);
    if (m_kind != Kind::pdf)
        m_pdfDocument->close();
    switch (m_kind) {
    case Kind::image:
        showImage();
        break;
    case Kind::pdf:
        showPdf();
        break;
    case Kind::markdown:
        m_markdown->setMarkdown(readText(path));
        setCurrentWidget(m_markdown);
        break;
    case Kind::text:
        m_text->setPlainText(breakLongLines(readText(path)));
        setCurrentWidget(m_text);
        break;
    case Kind::none:
    case Kind::other:
        showOther();
        break;
    }
}

void PreviewView::showImage() {
    setCurrentWidget(m_image);
    m_image->setFile(m_file, [this](bool readable) {
        // A file named like an image that does not decode is shown like any other file.
        if (!readable) {
            m_kind = Kind::other;
            showOther();
        }
        Q_EMIT imageDecoded();
    });
}

bool PreviewView::decodingImage() const noexcept {
    return m_image->decoding();
}

void PreviewView::showPdf() {
    // Parsing a large document takes a while: a worker loads it into a document of its own,
    // handed to the GUI thread when done; one for a file no longer shown is dropped.
    m_pdfDocument->close();
    setCurrentWidget(m_pdf);
    ++m_pdfLoading;
    const quint64 generation = m_pdfGeneration;
    auto promise = std::make_shared<QPromise<std::shared_ptr<PdfHandover>>>();
    auto* watcher = new QFutureWatcher<std::shared_ptr<PdfHandover>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --m_pdfLoading;
        if (generation != m_pdfGeneration || watcher->future().resultCount() == 0)
            return;
        QPdfDocument* loaded = watcher->future().result()->take();
        if (!loaded) {
            m_kind = Kind::other;
            showOther();
            Q_EMIT pdfLoaded();
            return;
        }
        loaded->setParent(this);
        m_pdf->setDocument(loaded);
        delete std::exchange(m_pdfDocument, loaded);
        Q_EMIT pdfLoaded();
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, path = m_file, gui = thread()] {
        auto handover = std::make_shared<PdfHandover>();
        auto document = std::make_unique<QPdfDocument>();
        if (document->load(path) == QPdfDocument::Error::None) {
            document->moveToThread(gui);
            handover->give(document.release());
        }
        promise->addResult(std::move(handover));
        promise->finish();
    });
}

void PreviewView::showOther() {
    const QFileInfo info(m_file);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_FileIcon);
    m_otherIcon->setPixmap(icon.pixmap(64, 64));
    m_otherName->setText(info.fileName());
    m_otherSize->setText(FileSize::format(info.size()));
    setCurrentWidget(m_other);
}

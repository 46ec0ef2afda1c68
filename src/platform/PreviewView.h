#pragma once

#include <QImage>
#include <QStackedWidget>
#include <QString>

class ImageCanvas;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

// A quick look at a local file: images, PDF, Markdown and plain text are shown in place;
// anything else gets its icon, name, size and a button that opens it in the default application.
class PreviewView final : public QStackedWidget {
    Q_OBJECT

public:
    enum class Kind { none, image, pdf, markdown, text, other };

    // Text is shown up to this many bytes; the rest of a log or dump is left out.
    static constexpr qint64 textLimit = 1024 * 1024;
    // Longer lines are shown broken at this many characters: laying out a minified megabyte as
    // one line takes the window seconds.
    static constexpr qsizetype lineLimit = 4096;

    explicit PreviewView(QWidget* parent = nullptr);
    ~PreviewView() override;

    // Shows path; the file it already shows is left as it is, so unrelated updates do not
    // reload it. An empty path shows nothing.
    void setFile(const QString& path);
    [[nodiscard]] const QString& file() const noexcept { return m_file; }
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // How many files were read so far.
    [[nodiscard]] int loads() const noexcept { return m_loads; }

    // How a file is shown, by its name and content.
    [[nodiscard]] static Kind kindOf(const QString& path);
    // The first textLimit bytes of path as text; invalid UTF-8 becomes U+FFFD, and a character
    // cut by the limit is dropped.
    [[nodiscard]] static QString readText(const QString& path);
    // text with every line longer than lineLimit broken into lines of at most that many.
    [[nodiscard]] static QString breakLongLines(const QString& text);

    // The parts tests read.
    [[nodiscard]] QPlainTextEdit* textView() const noexcept { return m_text; }
    [[nodiscard]] QTextBrowser* markdownView() const noexcept { return m_markdown; }
    [[nodiscard]] QPdfView* pdfView() const noexcept { return m_pdf; }
    [[nodiscard]] QWidget* imageView() const noexcept;
    [[nodiscard]] QWidget* otherView() const noexcept { return m_other; }
    // The pixel size the shown image was decoded at; empty until its decoding, which runs off
    // the GUI thread, is done.
    [[nodiscard]] QSize decodedImageSize() const;
    // True while an image is being decoded for the view.
    [[nodiscard]] bool decodingImage() const noexcept;
    // True while a PDF is being loaded for the view, off the GUI thread.
    [[nodiscard]] bool loadingPdf() const noexcept { return m_pdfLoading > 0; }
    [[nodiscard]] QString otherText() const;

Q_SIGNALS:
    // The image of the current file has been decoded (or found unreadable) and is shown.
    void imageDecoded();
    // The PDF of the current file has been loaded (or found unreadable) and is shown.
    void pdfLoaded();

private:
    void showImage();
    void showPdf();
    void showOther();

    QString m_file;
    Kind m_kind = Kind::none;
    int m_loads = 0;
    quint64 m_pdfGeneration = 0; // the file a PDF load is for
    int m_pdfLoading = 0;        // loads not yet back

    QWidget* m_empty;
    ImageCanvas* m_image;
    QPdfDocument* m_pdfDocument;
    QPdfView* m_pdf;
    QTextBrowser* m_markdown;
    QPlainTextEdit* m_text;
    QWidget* m_other;
    QLabel* m_otherIcon;
    QLabel* m_otherName;
    QLabel* m_otherSize;
    QPushButton* m_open;
};

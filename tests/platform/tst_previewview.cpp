/*
 * Tests PreviewView, a widget that chooses an image, PDF, markdown, text or generic page for a
 * file and shows it in the matching child widget. Helpers write fixtures into a temporary
 * directory: real PNG and PDF files, or raw bytes. The tests cover how kindOf classifies files and
 * the generic fallback for broken files. They also cover image decoding sized to the view and run
 * off the GUI thread, and background PDF loading. Stale results must be dropped, text is cut and
 * its long lines broken, invalid UTF-8 is replaced, and a file is reloaded only when the path
 * changes.
 */
#include "platform/PreviewView.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThreadPool>

using Kind = PreviewView::Kind;

class TestPreviewView : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Returns an empty path when the file cannot be opened, which callers check with isEmpty.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(bytes);
        return path;
    }

    QString png(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        return image.save(path, "PNG") ? path : QString();
    }

    QString pdf(const QString& name) {
        const QString path = m_dir.filePath(name);
        // The page is finished when the painter and writer are destroyed at the end of this
        // function, before any caller opens the file.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Quarterly report"));
        return path;
    }

    // Builds a file whose content fits its name; any other name, such as .txt, .json or LICENSE,
    // gets one line of C++ source.
    QString make(const QString& name) {
        if (name.endsWith(u".png"))
            return png(name, {40, 30});
        if (name.endsWith(u".pdf"))
            return pdf(name);
        if (name.endsWith(u".svg"))
            return write(name, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" "
                               "height=\"24\"><rect width=\"24\" height=\"24\"/></svg>");
        if (name.endsWith(u".md"))
            return write(name, "# Title\n\nSome *text*.\n");
        // A fixed 12-byte pattern repeated 40 times gives 480 bytes that the classifier must put
        // under other.
        if (name.endsWith(u".bin") || name == u"core")
            return write(
                name,
                QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\xff\xfe", 12).repeated(40));
        return write(name, "int main() { return 0; }\n");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void kindOfEachFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("png") << u"photo.png"_qs << Kind::image;
        QTest::newRow("svg") << u"logo.svg"_qs << Kind::image;
        QTest::newRow("pdf") << u"report.pdf"_qs << Kind::pdf;
        QTest::newRow("txt") << u"notes.txt"_qs << Kind::text;
        QTest::newRow("markdown") << u"README.md"_qs << Kind::markdown;
        QTest::newRow("c++ source") << u"main.cpp"_qs << Kind::text;
        QTest::newRow("python source") << u"tool.py"_qs << Kind::text;
        QTest::newRow("json") << u"data.json"_qs << Kind::text;
        QTest::newRow("yaml") << u"stack.yaml"_qs << Kind::text;
        // With no extension the kind has to come from the content: LICENSE here counts as text,
        // core below as other.
        QTest::newRow("text without extension") << u"LICENSE"_qs << Kind::text;
        QTest::newRow("binary") << u"blob.bin"_qs << Kind::other;
        QTest::newRow("binary without extension") << u"core"_qs << Kind::other;
    }

    void kindOfEachFile() {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        const QString path = make(name);
        QVERIFY(!path.isEmpty());
        QCOMPARE(PreviewView::kindOf(path), kind);

        PreviewView view;
        view.resize(400, 300);
        view.show();
        view.setFile(path);
        QCOMPARE(view.kind(), kind);
        QWidget* expected = nullptr;
        switch (kind) {
        case Kind::image:
            expected = view.imageView();
            // Image pixels arrive after setFile returns, so the test waits for a decoded size.
            QTRY_VERIFY(!view.decodedImageSize().isEmpty());
            break;
        case Kind::pdf:
            expected = view.pdfView();
            QTRY_COMPARE(view.pdfView()->document()->pageCount(), 1);
            break;
        case Kind::markdown:
            expected = view.markdownView();
            // Rendered, not shown as source.
            QCOMPARE(view.markdownView()->toPlainText().trimmed(), u"Title\nSome text."_qs);
            break;
        case Kind::text:
            expected = view.textView();
            QVERIFY(view.textView()->isReadOnly());
            // The text page must hold the whole file unchanged, compared with what is read
            // straight from disk.
            QCOMPARE(view.textView()->toPlainText(), QString::fromUtf8([&] {
                         QFile file(path);
                         return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                     }()));
            break;
        case Kind::other:
        // none shares the generic page with other.
        case Kind::none:
            expected = view.otherView();
            // The generic page starts with the file name on a line of its own and offers an Open
            // button.
            QVERIFY(view.otherText().startsWith(name + u'\n'));
            QVERIFY(view.otherView()->findChild<QPushButton*>() != nullptr);
            QCOMPARE(view.otherView()->findChild<QPushButton*>()->text(), u"Open"_qs);
            break;
        }
        QCOMPARE(view.currentWidget(), expected);
    }

    // A file named like an image or PDF that is not one still gets a preview: the generic one.
    void brokenFilesFallBackToOther_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << u"broken.png"_qs;
        QTest::newRow("pdf") << u"broken.pdf"_qs;
    }

    void brokenFilesFallBackToOther() {
        QFETCH(QString, name);
        // 300 bytes of 0x01 under an image or PDF name; the kind only turns to other once the load
        // fails, hence QTRY.
        const QString path = write(name, QByteArray(300, '\x01'));
        PreviewView view;
        view.setFile(path);
        QTRY_COMPARE(view.kind(), Kind::other);
        QCOMPARE(view.currentWidget(), view.otherView());
        // The generic text is the name followed by the size in bytes.
        QCOMPARE(view.otherText(), name + u"\n300 bytes");
    }

    void bigImagesAreDecodedAtTheShownSize() {
        const QString path = png(u"big.png"_qs, {4000, 3000});
        PreviewView view;
        view.resize(412, 312);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFile(path);
        QTRY_VERIFY(!view.decodedImageSize().isEmpty());
        const QSize decoded = view.decodedImageSize();
        // The 4000 px wide image must be decoded no wider than 400 device-independent pixels at
        // the screen's ratio, with one pixel allowed for rounding.
        QVERIFY2(decoded.width() <= 400 * view.devicePixelRatio() + 1,
                 qPrintable(QString::number(decoded.width())));
        // The 4:3 shape of 4000 × 3000 must survive the scaling.
        QCOMPARE(decoded.width() * 3, decoded.height() * 4);

        // Growing the view decodes a sharper copy.
        view.resize(812, 612);
        // Doubling the view must trigger a second, wider decode.
        QTRY_VERIFY(view.decodedImageSize().width() > decoded.width());
    }

    void textIsCutAtOneMebibyte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        const QByteArray full(PreviewView::textLimit, 'a');
        QTest::newRow("exactly the limit") << full << QString(PreviewView::textLimit, u'a');
        QTest::newRow("over the limit") << full + "tail" << QString(PreviewView::textLimit, u'a');
        // A two-byte character across the limit is left out, not turned into a mark.
        QTest::newRow("character across the limit")
            << QByteArray(PreviewView::textLimit - 1, 'a') + "\xc3\xa9"
            << QString(PreviewView::textLimit - 1, u'a');
    }

    void textIsCutAtOneMebibyte() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = write(u"big.log"_qs, bytes);
        // readText and the view must agree; the view also breaks long lines, so the newlines are
        // removed before comparing.
        QCOMPARE(PreviewView::readText(path), shown);
        PreviewView view;
        view.setFile(path);
        QCOMPARE(view.kind(), Kind::text);
        // Shown broken into lines, the text itself complete up to the cut.
        QCOMPARE(view.textView()->toPlainText().remove(u'\n'), shown);
    }

    // A minified megabyte on one line is shown as lines of at most lineLimit characters, so the
    // view lays out only what is on screen; short lines and pairs of surrogates stay whole.
    void longLinesAreBroken_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const qsizetype limit = PreviewView::lineLimit;
        const QString full(limit, u'a');
        // The trailing newline gives split a final empty entry.
        QTest::newRow("short lines") << u"one\ntwo\n"_qs << QStringList{u"one"_qs, u"two"_qs, {}};
        QTest::newRow("exactly the limit") << full << QStringList{full};
        // A single character past lineLimit moves to a line of its own.
        QTest::newRow("one over") << full + u'b' << QStringList{full, u"b"_qs};
        QTest::newRow("two lines over")
            << full + u"bc\n"_qs + full + u'd' << QStringList{full, u"bc"_qs, full, u"d"_qs};
        const QString pair = QString::fromUcs4(U"\U0001F600");
        // A surrogate pair that straddles the limit is kept whole, so this line is lineLimit + 1
        // UTF-16 units long.
        QTest::newRow("pair across the limit")
            << QString(limit - 1, u'a') + pair << QStringList{QString(limit - 1, u'a') + pair};
    }

    void longLinesAreBroken() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(PreviewView::breakLongLines(text).split(u'\n'), lines);
    }

    void oneLineMegabyteIsShownInLines() {
        const QString path = write(u"bundle.min.js"_qs, QByteArray(PreviewView::textLimit, 'x'));
        PreviewView view;
        view.resize(400, 300);
        view.setFile(path);
        QCOMPARE(view.kind(), Kind::text);
        const QTextDocument* document = view.textView()->document();
        // One textLimit-byte line must become textLimit / lineLimit blocks. QTextBlock::length
        // counts the block separator, hence the − 1 in the check below.
        QCOMPARE(document->blockCount(), int(PreviewView::textLimit / PreviewView::lineLimit));
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= PreviewView::lineLimit);
    }

    // A large image is decoded off the GUI thread: setFile returns before the pixels exist,
    // and the image arrives by itself.
    void imagesDecodeInTheBackground() {
        const QString path = png(u"large.png"_qs, {3000, 2000});
        PreviewView view;
        view.resize(412, 312);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy decoded(&view, &PreviewView::imageDecoded);
        view.setFile(path);
        QCOMPARE(view.kind(), Kind::image);
        QCOMPARE(view.currentWidget(), view.imageView());
        // Right after setFile the kind and page are already set, but no pixels exist yet.
        QVERIFY(view.decodingImage());
        QVERIFY(view.decodedImageSize().isEmpty());
        // Allows up to 20 s for the worker; exactly one imageDecoded must follow.
        QVERIFY(decoded.wait(20000));
        QCOMPARE(decoded.count(), 1);
        QVERIFY(!view.decodedImageSize().isEmpty());
    }

    // A PDF is parsed off the GUI thread and shown once loaded; a load for a file the view has
    // left is dropped.
    void pdfLoadsInTheBackground_data() {
        QTest::addColumn<bool>("leave");
        QTest::newRow("shown") << false;
        QTest::newRow("left for text") << true;
    }

    void pdfLoadsInTheBackground() {
        QFETCH(bool, leave);
        const QString document = pdf(u"slides.pdf"_qs);
        const QString text = make(u"notes.txt"_qs);
        PreviewView view;
        view.resize(400, 300);
        view.show();
        QSignalSpy loaded(&view, &PreviewView::pdfLoaded);
        view.setFile(document);
        QCOMPARE(view.kind(), Kind::pdf);
        QCOMPARE(view.currentWidget(), view.pdfView());
        // Until the worker finishes, the PDF view holds no pages.
        QVERIFY(view.loadingPdf());
        QCOMPARE(view.pdfView()->document()->pageCount(), 0);
        if (leave) {
            view.setFile(text);
            // Once the global pool has drained, the PDF work has finished, so the absent pdfLoaded
            // shows the result was dropped rather than merely late.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
            QTRY_VERIFY(!view.loadingPdf());
            QCOMPARE(loaded.count(), 0);
            QCOMPARE(view.kind(), Kind::text);
            QCOMPARE(view.currentWidget(), view.textView());
            QCOMPARE(view.pdfView()->document()->pageCount(), 0);
        } else {
            QVERIFY(loaded.wait(20000));
            QVERIFY(!view.loadingPdf());
            QCOMPARE(view.pdfView()->document()->pageCount(), 1);
        }
    }

    // A decode that finishes after the view moved on is dropped: the newer file's image is the
    // one shown, whatever order the workers end in.
    void staleDecodeIsDropped_data() {
        QTest::addColumn<bool>("thenEmpty");
        QTest::newRow("another image") << false;
        QTest::newRow("nothing") << true;
    }

    void staleDecodeIsDropped() {
        QFETCH(bool, thenEmpty);
        const QString big = png(u"first.png"_qs, {3000, 2000});
        const QString small = png(u"second.png"_qs, {30, 20});
        PreviewView view;
        view.resize(412, 312);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy decoded(&view, &PreviewView::imageDecoded);
        view.setFile(big);
        // The second file replaces the first before the large decode can finish.
        view.setFile(thenEmpty ? QString() : small);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QTRY_VERIFY(!view.decodingImage());
        // Delivers any result the workers queued, so a stale one would show up in the checks
        // below.
        QCoreApplication::processEvents();
        if (thenEmpty) {
            QCOMPARE(decoded.count(), 0);
            QVERIFY(view.decodedImageSize().isEmpty());
            QCOMPARE(view.kind(), Kind::none);
        } else {
            QCOMPARE(decoded.count(), 1);
            // The small image's full size shows that the big image's later result was not applied
            // over it.
            QCOMPARE(view.decodedImageSize(), QSize(30, 20));
        }
    }

    void invalidUtf8IsReplaced_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // Each byte that does not decode becomes U+FFFD.
        QTest::newRow("stray bytes") << QByteArray("ok \xff\xfe ok") << u"ok \uFFFD\uFFFD ok"_qs;
        // One mark per byte that does not decode.
        QTest::newRow("truncated sequence in the middle")
            << QByteArray("a\xe2\x82 b") << u"a\uFFFD\uFFFD b"_qs;
        QTest::newRow("valid multibyte") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << u"café €"_qs;
    }

    void invalidUtf8IsReplaced() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(PreviewView::readText(write(u"mixed.txt"_qs, bytes)), shown);
    }

    void sameFileIsNotReloaded() {
        const QString first = write(u"one.txt"_qs, "one");
        const QString second = write(u"two.txt"_qs, "two");
        PreviewView view;
        view.setFile(first);
        view.setFile(first);
        // loads counts reads from disk; setting the same path again reads nothing.
        QCOMPARE(view.loads(), 1);
        // Even after the file changed on disk: it is only read when the path changes.
        write(u"one.txt"_qs, "changed");
        view.setFile(first);
        QCOMPARE(view.textView()->toPlainText(), u"one"_qs);
        view.setFile(second);
        QCOMPARE(view.loads(), 2);
        QCOMPARE(view.textView()->toPlainText(), u"two"_qs);
        // Clearing the path resets the kind to none, so the next setFile with the first path reads
        // it again and sees the new content.
        view.setFile(QString());
        QCOMPARE(view.kind(), Kind::none);
        view.setFile(first);
        QCOMPARE(view.loads(), 3);
        QCOMPARE(view.textView()->toPlainText(), u"changed"_qs);
    }
};

QTEST_MAIN(TestPreviewView)
#include "tst_previewview.moc"

#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;
class SectionErrorLine;

// A service's failures with every region listed: one warning per distinct error, naming the
// regions it came from, each with a Retry of those regions. The other regions' rows stay.
class RegionErrorLines final : public QWidget {
    Q_OBJECT

public:
    explicit RegionErrorLines(QWidget* parent = nullptr);

    // errors: region to error text. title names the service ("EC2").
    void setErrors(const QString& title, const QMap<QString, QString>& errors);

    // What each line says, in order, and the regions its Retry loads again.
    struct Line {
        QString text;
        QStringList regions;

        friend bool operator==(const Line&, const Line&) = default;
    };
    [[nodiscard]] static QList<Line> lines(const QString& title,
                                           const QMap<QString, QString>& errors);
    [[nodiscard]] const QList<Line>& shownLines() const noexcept { return m_lines; }
    // The Retry button of a line, for tests and the keyboard.
    [[nodiscard]] QPushButton* retryButton(qsizetype line) const;

Q_SIGNALS:
    void retryRequested(const QStringList& regions);

private:
    QList<Line> m_lines;
    QList<QWidget*> m_rows;
};

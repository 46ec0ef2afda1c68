/*
 * Groups a region-to-error map into one line per distinct error text with lines(). setErrors then
 * builds a row for each line: an error label and a Retry that emits retryRequested with that
 * line's regions. Rows are rebuilt only when the computed lines differ from m_lines. The widget
 * hides when there are no lines.
 */
#include "views/overview/RegionErrorLines.h"

#include "platform/Typography.h"
#include "views/common/SectionErrorLine.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "eu-south-1", "eu-south-1 and me-south-1", "a, b, c and 4 more regions".
QString regionList(const QStringList& regions) {
    // Up to three regions are all named. Beyond that, the first three are named and the rest
    // counted. For example, five regions give "a, b, c and 2 more regions". Callers never pass an
    // empty list, since each Line holds at least one region.
    constexpr qsizetype named = 3;
    if (regions.size() == 1)
        return regions.first();
    if (regions.size() <= named)
        return regions.first(regions.size() - 1).join(QStringLiteral(", ")) +
               QStringLiteral(" and ") + regions.last();
    const qsizetype more = regions.size() - named;
    return regions.first(named).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           QString::number(more) +
           (more == 1 ? QStringLiteral(" more region") : QStringLiteral(" more regions"));
}

} // namespace

RegionErrorLines::RegionErrorLines(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    hide();
}

QList<RegionErrorLines::Line> RegionErrorLines::lines(const QString& title,
                                                      const QMap<QString, QString>& errors) {
    // A permission missing everywhere says the same in every region: one line, not seventeen.
    QList<Line> lines;
    // QMap walks regions in key order, so each line's regions are sorted. Lines come in order of
    // the first region that reported each error.
    for (auto error = errors.cbegin(); error != errors.cend(); ++error) {
        const auto same = std::ranges::find_if(
            lines, [&](const Line& line) { return line.text == error.value(); });
        if (same != lines.end())
            same->regions << error.key();
        else
            lines << Line{error.value(), {error.key()}};
    }
    // The prefix goes on after grouping, so grouping compares the raw error texts. A result reads
    // like "EC2 in eu-south-1 and me-south-1: <error>".
    for (Line& line : lines)
        line.text = title + QStringLiteral(" in ") + regionList(line.regions) +
                    QStringLiteral(": ") + line.text;
    return lines;
}

void RegionErrorLines::setErrors(const QString& title, const QMap<QString, QString>& errors) {
    QList<Line> next = lines(title, errors);
    // Identical lines keep the existing rows and buttons untouched.
    if (next == m_lines)
        return;
    m_lines = std::move(next);
    // Deleting a row also deletes its label and Retry button, which are its children.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const Line& line : std::as_const(m_lines)) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* text = new SectionErrorLine(row);
        text->setText(line.text);
        rowLayout->addWidget(text, 1);
        auto* retry = new QPushButton(QStringLiteral("Retry"), row);
        retry->setFont(Typography::font(Typography::TextStyle::caption));
        retry->setAccessibleDescription(QStringLiteral("Load ") + regionList(line.regions) +
                                        QStringLiteral(" again"));
        connect(retry, &QPushButton::clicked, this,
                [this, regions = line.regions] { Q_EMIT retryRequested(regions); });
        rowLayout->addWidget(retry, 0, Qt::AlignTop);
        layout()->addWidget(row);
        m_rows << row;
    }
    setVisible(!m_lines.isEmpty());
}

QPushButton* RegionErrorLines::retryButton(qsizetype line) const {
    if (line < 0 || line >= m_rows.size())
        return nullptr;
    // Each row holds exactly one QPushButton, its Retry.
    return m_rows[line]->findChild<QPushButton*>();
}

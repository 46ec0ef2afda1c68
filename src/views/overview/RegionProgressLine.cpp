/*
 * Shows the progress of loading every region, or the failure to list regions with a Retry that
 * calls retryRegions(). Both parts apply only in all-regions mode. It re-renders on progress,
 * region error and all-regions changes. The widget hides itself when neither part is visible.
 */
#include "views/overview/RegionProgressLine.h"

#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/common/SectionErrorLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

RegionProgressLine::RegionProgressLine(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_progress(new QWidget(this))
    , m_spinner(new Spinner(m_progress))
    , m_text(new QLabel(m_progress))
    , m_failure(new QWidget(this))
    , m_error(new SectionErrorLine(m_failure))
    , m_retry(new QPushButton(QStringLiteral("Retry"), m_failure)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);

    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 4, 0, 4);
    progress->setSpacing(6);
    m_spinner->setFixedSize(11, 11);
    progress->addWidget(m_spinner);
    m_text->setTextFormat(Qt::PlainText);
    Typography::apply(m_text, TextStyle::caption, Tone::secondary);
    progress->addWidget(m_text, 1);
    layout->addWidget(m_progress);

    auto* failure = new QHBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    failure->addWidget(m_error, 1);
    m_retry->setFont(Typography::font(TextStyle::caption));
    m_retry->setAccessibleDescription(QStringLiteral("List the regions again"));
    failure->addWidget(m_retry, 0, Qt::AlignTop);
    layout->addWidget(m_failure);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state.retryRegions(); });

    for (const auto signal : {&AppState::regionProgressChanged, &AppState::regionsErrorChanged,
                              &AppState::allRegionsChanged})
        connect(&m_state, signal, this, &RegionProgressLine::render);
    render();
}

QString RegionProgressLine::describe(const AppState& state) {
    const AppState::RegionProgress progress = state.regionProgress();
    // Outside all-regions mode, or once loading stops, there is no progress text.
    if (!state.allRegions() || !progress.loading)
        return {};
    // A total of 0 while loading means the region list itself is not known yet.
    if (progress.total == 0)
        return QStringLiteral("Listing regions…");
    // The singular form depends on the total alone. For example, 3 of 17 gives "Loaded 3 of 17
    // regions", and 0 of 1 gives "Loaded 0 of 1 region".
    return (progress.total == 1 ? QStringLiteral("Loaded %1 of %2 region")
                                : QStringLiteral("Loaded %1 of %2 regions"))
        .arg(QLocale().toString(progress.loaded), QLocale().toString(progress.total));
}

QString RegionProgressLine::progressText() const {
    // This reports only what is visible, so a hidden part reads as empty.
    return m_progress->isHidden() ? QString() : m_text->text();
}

QString RegionProgressLine::errorText() const {
    return m_failure->isHidden() ? QString() : m_error->text();
}

void RegionProgressLine::render() {
    const QString progress = describe(m_state);
    if (progress != m_text->text())
        m_text->setText(progress);
    m_progress->setVisible(!progress.isEmpty());
    const auto& error = m_state.regionsError();
    // The last error text stays in the label but is shown only in all-regions mode.
    if (error)
        m_error->setText(*error);
    m_failure->setVisible(m_state.allRegions() && error.has_value());
    // The outer widget takes space only while progress or a failure is showing.
    setVisible(!m_progress->isHidden() || !m_failure->isHidden());
}

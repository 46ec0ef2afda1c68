/*
 * Counts the resources of the four run-state kinds by status and shows one dot-and-number item per
 * status, re-rendering only when a section of one of those kinds changes. Each item remembers its
 * last count, so its text and tone are touched only when the number changes. The transitioning
 * item hides at zero, and the whole strip stays hidden until one of the sections has loaded.
 */
#include "views/overview/SummaryStrip.h"

#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/common/StatusDot.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// The lowercased accessible label of the status dot, so the visible words and the spoken sentence
// use the same term.
QString word(ResourceStatus status) {
    return StatusDot::accessibleLabel(status).toLower();
}

} // namespace

SummaryStrip::SummaryStrip(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_items{Item{ResourceStatus::running}, Item{ResourceStatus::stopped},
              Item{ResourceStatus::failed}, Item{ResourceStatus::transitioning}} {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(14);
    const QFont font = Typography::tabularDigits(Typography::font(TextStyle::callout));
    for (Item& item : m_items) {
        item.widget = new QWidget(this);
        auto* itemLayout = new QHBoxLayout(item.widget);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(5);
        itemLayout->addWidget(new StatusDot(item.status, item.widget), 0, Qt::AlignVCenter);
        item.text = new QLabel(item.widget);
        item.text->setTextFormat(Qt::PlainText);
        item.text->setFont(font);
        itemLayout->addWidget(item.text, 0, Qt::AlignVCenter);
        layout->addWidget(item.widget);
    }
    layout->addStretch();

    connect(&m_state, &AppState::sectionChanged, this, [this](ServiceKind kind) {
        if (std::ranges::find(kinds, kind) != kinds.end())
            render();
    });
    render();
}

void SummaryStrip::render() {
    bool anyLoaded = false;
    // Five slots indexed by each status's value; a status with no item among the four is counted
    // and never shown.
    std::array<int, 5> counts{};
    for (const ServiceKind kind : kinds) {
        const auto section = m_state.sections().constFind(kind);
        if (section == m_state.sections().cend())
            continue;
        // A section that exists but has not loaded still adds its resources, yet does not by
        // itself reveal the strip.
        anyLoaded = anyLoaded || section->loaded;
        for (const Resource& resource : section->resources)
            ++counts[static_cast<size_t>(resource.status)];
    }
    setVisible(anyLoaded);

    QStringList spoken;
    for (Item& item : m_items) {
        const int count = counts[static_cast<size_t>(item.status)];
        // Running, stopped and failed show even at zero; transitioning shows only while something
        // is changing.
        const bool shown = item.status != ResourceStatus::transitioning || count > 0;
        item.widget->setVisible(shown);
        if (shown)
            spoken << QString::number(count) + u' ' + word(item.status);
        // Items start at -1, so the first render always sets every label.
        if (count == item.count)
            continue;
        // The tone only changes when the number crosses zero.
        if (item.count <= 0 || count == 0)
            Typography::setForeground(
                item.text, Typography::textColor(count > 0 ? Tone::primary : Tone::secondary));
        item.count = count;
        item.text->setText(QString::number(count) + u' ' + word(item.status));
    }
    // Screen readers hear the strip as one sentence.
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

/*
 * A borderless, link-coloured button that states what AppState::otherRegions() found running
 * elsewhere, and turns on all-regions mode when clicked. It re-renders when the other regions, the
 * all-regions mode, the selected profile or the profile list change. It hides whenever all regions
 * are already shown or nothing runs elsewhere.
 */
#include "views/overview/OtherRegionsLine.h"

#include "platform/Typography.h"

#include <QLocale>

using Typography::TextStyle;

namespace {

// Formats a count in the user's locale, with the singular form only for exactly 1. For example,
// (3, …) gives "3 running instances", and 0 takes the plural.
QString counted(int count, const QString& one, const QString& many) {
    return QLocale().toString(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

OtherRegionsLine::OtherRegionsLine(AppState& state, QWidget* parent)
    : QPushButton(parent), m_state(state) {
    Typography::makeBorderless(this);
    // In line with the groups' titles and a little apart from the sections; hidden, it takes
    // no room at all.
    setStyleSheet(styleSheet() + QStringLiteral("QPushButton { margin: 4px; }"));
    Typography::takesKeyboardFocus(this);
    setFont(Typography::font(TextStyle::caption));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Show All Regions"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] { m_state.setAllRegions(true); });
    for (const auto signal : {&AppState::otherRegionsChanged, &AppState::allRegionsChanged,
                              &AppState::selectedProfileNameChanged, &AppState::profilesChanged})
        connect(&m_state, signal, this, &OtherRegionsLine::render);
    render();
}

QString OtherRegionsLine::describe(const AppState::OtherRegions& others) {
    // With no instances and no databases the line stays empty, whatever the region count says.
    if (others.instances <= 0 && others.databases <= 0)
        return {};
    QString what;
    if (others.instances > 0) {
        what = counted(others.instances, QStringLiteral("running instance"),
                       QStringLiteral("running instances"));
        // Only the first noun says "running": "3 running instances and 1 database in 2 other
        // regions".
        if (others.databases > 0)
            what += QStringLiteral(" and ") + counted(others.databases, QStringLiteral("database"),
                                                      QStringLiteral("databases"));
    } else {
        // With databases only: "1 running database in 1 other region".
        what = counted(others.databases, QStringLiteral("running database"),
                       QStringLiteral("running databases"));
    }
    return what + QStringLiteral(" in ") +
           counted(others.regions, QStringLiteral("other region"), QStringLiteral("other regions"));
}

void OtherRegionsLine::render() {
    const QString text = m_state.allRegions() ? QString() : describe(m_state.otherRegions());
    // The text and the accessible name change together, and only when the words differ.
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text);
    }
    // Link-coloured: it is something to click, not a note.
    Typography::setForeground(this, palette().color(QPalette::Link));
    setVisible(!text.isEmpty());
}

#include "views/overview/ResourcesView.h"

#include "core/Resource.h"
#include "models/AppState.h"
#include "views/overview/ActiveServicesSection.h"
#include "views/overview/GroupSectionView.h"
#include "views/overview/SummaryStrip.h"

#include <QScrollArea>
#include <QVBoxLayout>

ResourcesView::ResourcesView(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_scroll(new QScrollArea(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows and headers inside take the keyboard, and the area scrolls to whichever has it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* column = new QWidget(m_scroll);
    column->setAutoFillBackground(false);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(8, 0, 8, 8);
    items->setSpacing(2);
    items->addWidget(new SummaryStrip(m_state, column));
    for (const ServiceGroup group : allServiceGroups) {
        auto* section = new GroupSectionView(m_state, group, column);
        connect(section, &GroupSectionView::openWindowRequested, this,
                &ResourcesView::openWindowRequested);
        items->addWidget(section);
    }
    items->addWidget(new ActiveServicesSection(m_state, column));
    items->addStretch();
    m_scroll->setWidget(column);

    // The first loads follow the account and the sign-in; a change of either loads again
    // whatever has not loaded for the new one.
    for (const auto signal : {&AppState::selectedProfileNameChanged, &AppState::profilesChanged,
                              &AppState::authChanged})
        connect(&m_state, signal, this, &ResourcesView::loadIfNeeded);
}

void ResourcesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadIfNeeded();
}

QString ResourcesView::loadKey() const {
    return m_state.selectedProfileName() + u'|' + m_state.region() + u'|' +
           (m_state.auth().is(AuthState::Kind::signedIn) ? QStringLiteral("true")
                                                         : QStringLiteral("false"));
}

void ResourcesView::loadIfNeeded() {
    if (!isVisible())
        return; // the next show catches up
    const QString key = loadKey();
    if (key == m_loadedKey)
        return;
    m_loadedKey = key;
    // After the signal that got us here has reached everyone: a sign-in check goes on to load
    // the expanded kinds, and those need no second load from here.
    QMetaObject::invokeMethod(this, &ResourcesView::loadLiveKinds, Qt::QueuedConnection);
}

void ResourcesView::loadLiveKinds() {
    if (!m_state.awsURL() || !m_state.auth().is(AuthState::Kind::signedIn))
        return;
    for (const ServiceKind kind : liveKinds) {
        const auto section = m_state.sections().constFind(kind);
        if (section != m_state.sections().cend() && (section->loaded || section->isLoading))
            continue;
        // Each kind loads on its own; the load runs to its end without us holding it.
        m_state.refresh(kind);
    }
}

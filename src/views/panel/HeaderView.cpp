/*
 * Builds the panel's top area: a context row with the profile menu, region menu and refresh, then
 * four blocks (checking, signed in, logging in, failed) that renderIdentity shows or hides by the
 * current sign-in state. Each render method reads AppState afresh and is connected to the signals
 * for the data it shows, so the constructor runs all four once and later changes keep them
 * current. Both menus are cleared and rebuilt on every render, and their actions put the actual
 * switch on a queued call because the switch itself rebuilds the menu.
 */
#include "views/panel/HeaderView.h"

#include "core/Formatting.h"
#include "models/AppState.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/common/StatusDot.h"
#include "views/panel/SessionLine.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Layouts::label;
using Layouts::row;

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Alpha for the chart mark while the cost history is closed; renderSpend applies it to the primary
// text colour.
constexpr float secondaryMarkOpacity = 0.6f;

// The profile name with a small chevron after it and nothing around them, so the name lines up
// with the account number below.
class ProfileButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    // The text's tone at rest; a pressed button always dims it.
    void setTone(Tone tone) {
        // Stores the tone and repaints; paintEvent reads it except while the button is held down.
        m_tone = tone;
        update();
    }

    // Text width, the gap and the chevron, plus ringRoom on each side: a 60-pixel title gives 60 +
    // 4 + 9 + 4 = 77 wide. The minimum equals this, so a layout never cuts the name.
    QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(shownText()) + chevronGap + chevronWidth + 2 * ringRoom,
                metrics.height() + 2 * ringRoom};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Text and chevron are drawn by hand rather than by the tool button style, so no bezel or menu
    // arrow appears.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Tone tone = isDown() ? Tone::secondary : m_tone;
        painter.setPen(Typography::textColor(tone, palette()));
        const int textWidth = fontMetrics().horizontalAdvance(shownText());
        painter.drawText(QRect(ringRoom, 0, textWidth, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shownText());
        QPen pen(Typography::textColor(Tone::secondary, palette()), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // The V is centred half its width past the gap and a pixel below the middle; with width 9,
        // half is 3.5, so it spans 7 across and 3.5 high.
        const QPointF middle(ringRoom + textWidth + chevronGap + chevronWidth / 2.0,
                             height() / 2.0 + 1);
        const double half = chevronWidth / 2.0 - 1;
        painter.drawPolyline(QList<QPointF>{middle + QPointF(-half, -half / 2),
                                            middle + QPointF(0, half / 2),
                                            middle + QPointF(half, -half / 2)});
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 1.5-pixel pen so the ring stays within the button.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        QToolButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QToolButton::focusOutEvent(event);
        update();
    }

private:
    // The title without the escaping that keeps a "&" in a profile name from being a mnemonic.
    QString shownText() const { return text().replace(QStringLiteral("&&"), QStringLiteral("&")); }

    Tone m_tone = Tone::primary;
    static constexpr int ringRoom = 2; // around the title, for the focus ring
    static constexpr int chevronGap = 4;
    static constexpr int chevronWidth = 9;
};

// A button drawn only by what it holds: no bezel, and the whole of its rectangle takes the click,
// gaps between the parts included.
class PlainButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Paints nothing at rest; pressed shows a faint fill of the text colour at 8% alpha, focus
    // alone a one-pixel highlight outline, and pressed wins when both hold.
    void paintEvent(QPaintEvent*) override {
        if (!isDown() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            QColor pressed = palette().color(QPalette::WindowText);
            pressed.setAlphaF(0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pressed);
        } else {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.setBrush(Qt::NoBrush);
        }
        // The half-pixel inset keeps the 1-pixel outline inside the rectangle.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

} // namespace

HeaderView::HeaderView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The context row always shows; the four blocks below it are shown or hidden only by
    // renderIdentity.
    layout->addWidget(makeContextRow());
    layout->addWidget(m_checking = makeChecking());
    layout->addWidget(m_signedIn = makeSignedIn());
    layout->addWidget(m_loggingIn = makeLoggingIn());
    layout->addWidget(m_failed = makeFailed());

    connect(&m_state, &AppState::profilesChanged, this, [this] {
        renderProfiles();
        renderRegion();
        renderIdentity(); // whether "Login" is offered depends on the profile's kind
    });
    connect(&m_state, &AppState::profileNotesChanged, this, &HeaderView::renderProfiles);
    // A different profile has its own region and its own way of signing in, so region and identity
    // are rendered again along with the menu.
    connect(&m_state, &AppState::selectedProfileNameChanged, this, [this] {
        renderProfiles();
        renderRegion();
        renderIdentity();
    });
    connect(&m_state, &AppState::awsURLChanged, this, &HeaderView::renderIdentity);
    connect(&m_state, &AppState::authChanged, this, &HeaderView::renderIdentity);
    connect(&m_state, &AppState::identityChanged, this, &HeaderView::renderIdentity);
    // The cost history signal is here too because the chart mark's opacity depends on whether the
    // history is open.
    connect(&m_state, &AppState::costsChanged, this, &HeaderView::renderSpend);
    connect(&m_state, &AppState::costsErrorChanged, this, &HeaderView::renderSpend);
    connect(&m_state, &AppState::costsTaskChanged, this, &HeaderView::renderSpend);
    connect(&m_state, &AppState::costHistoryOpenChanged, this, &HeaderView::renderSpend);
    connect(&m_state, &AppState::allRegionsChanged, this, &HeaderView::renderRegion);
    // The signals only report later changes, so each part is rendered once now from the current
    // state.
    renderProfiles();
    renderRegion();
    renderIdentity();
    renderSpend();
}

QWidget* HeaderView::makeContextRow() {
    auto* context = new QWidget(this);
    auto* layout = row(context, 8);

    m_profileButton = new ProfileButton(context);
    // InstantPopup opens the menu on press; the button has no action of its own.
    m_profileButton->setPopupMode(QToolButton::InstantPopup);
    m_profileButton->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    m_profileButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_profileButton->setToolTip(QStringLiteral("Switch profile"));
    m_profileButton->setAccessibleDescription(QStringLiteral("Switch profile"));
    Typography::takesKeyboardFocus(m_profileButton);
    // The menu belongs to the button, and renderProfiles refills it rather than replacing it.
    m_profileMenu = new QMenu(m_profileButton);
    m_profileButton->setMenu(m_profileMenu);
    layout->addWidget(m_profileButton);
    layout->addStretch();

    // The region control is the same borderless button, at a smaller size and in secondary tone.
    auto* region = new ProfileButton(context);
    region->setTone(Tone::secondary);
    m_region = region;
    m_region->setPopupMode(QToolButton::InstantPopup);
    m_region->setFont(Typography::font(TextStyle::callout));
    m_region->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_region->setToolTip(QStringLiteral("Switch region"));
    m_region->setAccessibleDescription(QStringLiteral("Switch region"));
    Typography::takesKeyboardFocus(m_region);
    m_regionMenu = new QMenu(m_region);
    m_region->setMenu(m_regionMenu);
    layout->addWidget(m_region);

    m_refresh = new QToolButton(context);
    Typography::makeBorderless(m_refresh);
    m_refresh->setIconSize({16, 16});
    m_refresh->setIcon(
        Icons::symbol(QStringLiteral("arrow.clockwise"), Typography::textColor(Tone::primary)));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Refresh and its Ctrl+R shortcut both go to refreshAll.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state.refreshAll(); });
    layout->addWidget(m_refresh);
    return context;
}

QWidget* HeaderView::makeChecking() {
    auto* block = new QWidget(this);
    auto* layout = row(block, 6);
    layout->addWidget(new Spinner(block));
    auto* text = label(QStringLiteral("Checking credentials…"), block);
    Typography::apply(text, TextStyle::callout, Tone::secondary);
    layout->addWidget(text);
    layout->addStretch();
    return block;
}

QWidget* HeaderView::makeSignedIn() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* who = new QWidget(block);
    auto* whoLayout = row(who, 6);
    m_account = label({}, who);
    m_account->setFont(Typography::tabularDigits(Typography::font(TextStyle::callout)));
    m_account->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed-width account number leaves the rest of the row to the role, which takes the stretch
    // and shortens when space runs out.
    m_account->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    whoLayout->addWidget(m_account);
    m_role = new ElidedLabel(who);
    Typography::apply(m_role, TextStyle::callout, Tone::secondary);
    whoLayout->addWidget(m_role, 1);
    layout->addWidget(who);
    layout->addWidget(new SessionLine(block));

    // The slot holds three alternatives: loading text, unavailable text and the spend button;
    // renderSpend's conditions let at most one show at a time.
    m_spendSlot = new QVBoxLayout;
    m_spendSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_spendSlot);
    // makeSpendLine fills m_spendSlot, so the slot must exist before it is called.
    makeSpendLine(block);
    return block;
}

void HeaderView::makeSpendLine(QWidget* block) {
    m_costsLoading = label(QStringLiteral("Loading costs…"), block);
    Typography::apply(m_costsLoading, TextStyle::callout, Tone::secondary);
    m_spendSlot->addWidget(m_costsLoading);

    m_costsUnavailable = label(QStringLiteral("Costs unavailable"), block);
    Typography::apply(m_costsUnavailable, TextStyle::callout, Tone::secondary);
    m_spendSlot->addWidget(m_costsUnavailable);

    // A PlainButton, so a click anywhere on the amounts and the gaps between them opens the
    // history.
    m_spend = new PlainButton(block);
    m_spend->setCursor(Qt::PointingHandCursor);
    // Reached with Tab and marked then; a click leaves the focus where it was.
    m_spend->setFocusPolicy(Qt::TabFocus);
    m_spend->setAccessibleName(QStringLiteral("Spend history"));
    m_spend->setAccessibleDescription(
        QStringLiteral("Shows how daily spend changed over the last 14 days"));
    auto* layout = row(m_spend, 6);
    const QFont amountFont = Typography::tabularDigits(Typography::font(TextStyle::callout));
    m_thisMonth = label({}, m_spend);
    m_thisMonth->setFont(amountFont);
    layout->addWidget(m_thisMonth, 0, Qt::AlignVCenter);
    auto* thisMonthText = label(QStringLiteral("this month"), m_spend);
    Typography::apply(thisMonthText, TextStyle::callout, Tone::secondary);
    layout->addWidget(thisMonthText, 0, Qt::AlignVCenter);
    m_total = label({}, m_spend);
    m_total->setFont(amountFont);
    layout->addWidget(m_total, 0, Qt::AlignVCenter);
    m_since = label({}, m_spend);
    Typography::apply(m_since, TextStyle::callout, Tone::secondary);
    layout->addWidget(m_since, 0, Qt::AlignVCenter);
    m_chartMark = new QLabel(m_spend);
    layout->addWidget(m_chartMark, 0, Qt::AlignVCenter);
    // The click only asks AppState to toggle; the new state comes back through
    // costHistoryOpenChanged to renderSpend, which redraws the mark.
    connect(m_spend, &QAbstractButton::clicked, this, [this] { m_state.toggleCostHistory(); });
    // Aligned left, so the button is only as wide as its contents and a click to the right of them
    // does nothing.
    m_spendSlot->addWidget(m_spend, 0, Qt::AlignLeft);
}

QWidget* HeaderView::makeLoggingIn() {
    auto* block = new QWidget(this);
    auto* layout = row(block, 6);
    layout->addWidget(new Spinner(block));
    auto* text = label(QStringLiteral("Finish signing in in your browser…"), block);
    Typography::apply(text, TextStyle::callout, Tone::secondary);
    layout->addWidget(text);
    layout->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), block);
    cancel->setFont(Typography::font(TextStyle::callout));
    Typography::makeBordered(cancel);
    // Cancel asks AppState to stop the login; the block hides when the state leaves loggingIn.
    connect(cancel, &QPushButton::clicked, this, [this] { m_state.cancelLogin(); });
    layout->addWidget(cancel);
    return block;
}

QWidget* HeaderView::makeFailed() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* status = new QWidget(block);
    auto* statusLayout = row(status, 6);
    statusLayout->addWidget(new StatusDot(ResourceStatus::failed, status));
    auto* text = label(QStringLiteral("Not signed in"), status);
    Typography::apply(text, TextStyle::callout, QFont::Medium);
    statusLayout->addWidget(text);
    statusLayout->addStretch();
    auto* retry = new QPushButton(QStringLiteral("Retry"), status);
    Typography::makeBordered(retry);
    // Retry runs the credential check again; Login starts a sign-in, and renderIdentity shows that
    // button only when login arguments exist.
    connect(retry, &QPushButton::clicked, this, [this] { m_state.checkAuth(); });
    statusLayout->addWidget(retry);
    m_login = new QPushButton(QStringLiteral("Login"), status);
    Typography::makeProminent(m_login);
    connect(m_login, &QPushButton::clicked, this, [this] { m_state.login(); });
    statusLayout->addWidget(m_login);
    layout->addWidget(status);

    // renderIdentity fills this with the failure message each time the state is failed.
    m_message = new ClampedLabel(3, block);
    Typography::apply(m_message, TextStyle::caption, Tone::secondary);
    layout->addWidget(m_message);
    return block;
}

// Rebuilds the menu in order: disabled notes for unreadable files, a placeholder only when there
// are neither profiles nor notes, a separator between notes and profiles, a checkmark on the
// selected profile, and, for a selected SSO profile, a Find Accounts entry.
void HeaderView::renderProfiles() {
    const QString& selected = m_state.selectedProfileName();
    // A profile named with "&" must not turn into a mnemonic.
    QString title = selected;
    // selected is a const reference, so the escaping works on a copy; "Dev & Test" becomes "Dev &&
    // Test" and shows one ampersand.
    m_profileButton->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));

    m_profileMenu->clear();
    // A file that could not be read says why, where its profiles would be.
    for (QString note : m_state.profileNotes())
        m_profileMenu->addAction(note.replace(QLatin1Char('&'), QStringLiteral("&&")))
            ->setEnabled(false);
    const auto& profiles = m_state.profiles();
    // With no profiles the method returns here, so there is no Find Accounts entry either.
    if (profiles.isEmpty()) {
        if (m_state.profileNotes().isEmpty())
            m_profileMenu->addAction(QStringLiteral("No profiles in ~/.aws"))->setEnabled(false);
        return;
    }
    if (!m_state.profileNotes().isEmpty())
        m_profileMenu->addSeparator();
    const QIcon checkmark =
        Icons::symbol(QStringLiteral("checkmark"), Typography::textColor(Tone::primary));
    for (const AWSProfile& profile : profiles) {
        QString text = profile.name;
        QAction* action =
            m_profileMenu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        if (profile.name == selected)
            action->setIcon(checkmark);
        // Switch after the menu has closed: the switch rebuilds this very menu.
        connect(action, &QAction::triggered, this, [this, name = profile.name] {
            QMetaObject::invokeMethod(
                this, [this, name] { m_state.selectProfile(name); }, Qt::QueuedConnection);
        });
    }
    // Looked up by name through a projection; a selected name missing from the list gets no Find
    // Accounts entry.
    const auto current = std::ranges::find(profiles, selected, &AWSProfile::name);
    if (current != profiles.end() && current->loginKind == LoginKind::sso) {
        m_profileMenu->addSeparator();
        QAction* find = m_profileMenu->addAction(QStringLiteral("Find Accounts…"));
        find->setToolTip(QStringLiteral("Every account and role this sign-in reaches, to add as "
                                        "profiles"));
        // The name is captured when the menu is built, so the request names the profile that was
        // selected then.
        connect(find, &QAction::triggered, this,
                [this, name = selected] { Q_EMIT findAccountsRequested(name); });
    }
}

void HeaderView::renderRegion() {
    const bool all = m_state.allRegions();
    const QString own = m_state.region();
    m_region->setText(all ? QStringLiteral("All Regions") : own);
    // The button's size hint follows its text, so the layout has to be told when the text changes.
    m_region->updateGeometry();
    m_regionMenu->clear();
    const QIcon checkmark =
        Icons::symbol(QStringLiteral("checkmark"), Typography::textColor(Tone::primary));
    // The profile's own region, as its configuration names it, or every enabled one.
    QAction* single = m_regionMenu->addAction(own.isEmpty() ? QStringLiteral("(no region)") : own);
    single->setToolTip(QStringLiteral("The region of this profile"));
    QAction* every = m_regionMenu->addAction(QStringLiteral("All Regions"));
    every->setToolTip(QStringLiteral("Every region enabled for the account"));
    (all ? every : single)->setIcon(checkmark);
    // Switch after the menu has closed: the switch rebuilds this very menu.
    for (auto [action, choice] : {std::pair{single, false}, std::pair{every, true}})
        connect(action, &QAction::triggered, this, [this, choice] {
            QMetaObject::invokeMethod(
                this, [this, choice] { m_state.setAllRegions(choice); }, Qt::QueuedConnection);
        });
}

void HeaderView::renderIdentity() {
    using Kind = AuthState::Kind;
    const AuthState& auth = m_state.auth();
    const auto& identity = m_state.identity();
    // Signed in counts only once the identity has arrived; until then none of the four blocks
    // shows.
    const bool signedIn = auth.is(Kind::signedIn) && identity;

    m_checking->setVisible(auth.is(Kind::unknown) || auth.is(Kind::checking));
    m_signedIn->setVisible(signedIn);
    m_loggingIn->setVisible(auth.is(Kind::loggingIn));
    m_failed->setVisible(auth.is(Kind::failed));

    if (signedIn) {
        m_account->setText(identity->account);
        m_role->setText(identity->roleName());
        m_role->setToolTip(identity->arn);
    }
    // Failed-block contents are updated only while failed, so they stay as they were while hidden.
    if (auth.is(Kind::failed)) {
        m_login->setVisible(m_state.loginArguments().has_value());
        m_message->setFullText(auth.message);
    }
}

void HeaderView::renderSpend() {
    const auto& costs = m_state.costs();
    // An earlier report stays on screen while a new one loads.
    m_costsLoading->setVisible(!costs && m_state.isLoadingCosts());
    // Unavailable needs no report, no load in progress and an error; an error alone during a
    // reload shows the loading text instead.
    const bool unavailable = !costs && !m_state.isLoadingCosts() && m_state.costsError();
    m_costsUnavailable->setVisible(unavailable);
    m_costsUnavailable->setToolTip(unavailable ? *m_state.costsError() : QString());
    m_spend->setVisible(costs.has_value());
    if (!costs)
        return;

    // The lambda borrows costs, which stays valid for the rest of this call.
    const auto money = [&costs](const Decimal& amount) {
        return Format::money(amount, costs->currency);
    };
    m_thisMonth->setText(money(costs->thisMonth));
    // The running total only adds something when earlier months had spend too.
    const bool longer = costs->total != costs->thisMonth;
    m_total->setVisible(longer);
    m_since->setVisible(longer);
    if (longer) {
        m_total->setText(money(costs->total));
        m_since->setText(QStringLiteral("since ") + Format::monthYear(costs->since));
    }
    // The secondary mark is the text colour, translucent: as strong as secondary text where it
    // sits, and plainly weaker than the primary mark of the open panel.
    QColor markColor = Typography::textColor(Tone::primary, palette());
    if (!m_state.costHistoryOpen())
        markColor.setAlphaF(secondaryMarkOpacity);
    // As tall as the amounts beside it: at caption size its bars blur into a smudge.
    const int markSize = std::max(14, QFontMetrics(Typography::font(TextStyle::callout)).height());
    // The pixmap is made at the widget's device pixel ratio, so it stays sharp on high-density
    // screens.
    m_chartMark->setPixmap(Icons::symbol(QStringLiteral("chart.bar.xaxis"), markColor)
                               .pixmap(QSize(markSize, markSize), devicePixelRatioF()));
    // The tooltip also carries last month's amount and when the report was fetched, which the line
    // itself leaves out.
    m_spend->setToolTip(QStringLiteral("Click for the last 14 days. Charges before credits and "
                                       "refunds, from Cost Explorer, which updates a few times a "
                                       "day. Last month: ") +
                        money(costs->lastMonth) + QStringLiteral(". Checked ") +
                        Format::shortTime(costs->fetched) + u'.');
}

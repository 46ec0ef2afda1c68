/*
 * Builds the confirmation row: a caption prompt, an optional name field, and "Cancel" beside a
 * destructive button titled verb(m_action). Every path to onConfirm (a button click, Return in the
 * field, Return on the focused confirm button) first asks confirmed(), which hands typed() to the
 * Confirmation's accepts(). "Cancel", Escape and Return on a focused "Cancel" all end in onCancel.
 * The typed-name kind puts the prompt on its own line above the field and buttons. Other kinds put
 * an elided prompt, a stretch and the buttons on one line. Showing the row moves focus through the
 * focus proxy.
 */
#include "views/overview/ConfirmRow.h"

#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Layout spacing in pixels: indent shifts the whole row right under its resource, lineGap
// separates the prompt line from the field line, and itemGap separates the field and the buttons.
constexpr int indent = 16;
constexpr int lineGap = 6;
constexpr int itemGap = 8;

// Style sheets get #AARRGGBB, so any alpha set with setAlphaF (the faded fill, the field's edge)
// survives into the sheet.
QString rgba(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// The destructive button: filled red, and visibly out of reach while the name is wrong.
void makeDestructive(QPushButton* button) {
    // Deep enough that its white title reads on it, whatever red the palette's text takes.
    const QColor fill = Typography::legible(Typography::red(), {QColor(Qt::white)});
    // darker(120) divides the fill's brightness by 1.2 for the pressed state.
    QColor pressed = fill.darker(120);
    QColor faded = fill;
    // The disabled button keeps the fill's hue at 35% opacity, so it still reads as the same
    // button, only out of reach.
    faded.setAlphaF(0.35f);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; "
                       "border-radius: 5px; padding: 2px 10px; }"
                       "QPushButton:pressed { background: %2; border-color: %2; }"
                       "QPushButton:focus { border: 2px solid palette(highlight); "
                       "padding: 1px 9px; }"
                       "QPushButton:disabled { background: %3; border-color: transparent; "
                       "color: rgba(255, 255, 255, 180); }")
            .arg(rgba(fill), rgba(pressed), rgba(faded)));
    Typography::takesKeyboardFocus(button);
}

void makeField(QLineEdit* field) {
    // The field's edge is the primary text colour at 22% opacity, so it follows whichever text
    // colour the palette gives.
    QColor edge = Typography::textColor(Tone::primary);
    edge.setAlphaF(0.22f);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: palette(base); border: 1px solid "
                                        "%1; border-radius: 5px; padding: 1px 5px; }"
                                        "QLineEdit:focus { border-color: palette(highlight); }")
                             .arg(rgba(edge)));
}

} // namespace

ConfirmRow::ConfirmRow(ResourceAction action, QString prompt, Confirmation confirmation,
                       QWidget* parent)
    : QWidget(parent)
    , m_action(action)
    , m_prompt(std::move(prompt))
    , m_confirmation(std::move(confirmation)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(lineGap);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(itemGap);
    // A typed-name confirmation uses a two-line clamped prompt above the field, so the field and
    // buttons share the second line.
    if (m_confirmation.kind == Confirmation::Kind::typeName) {
        auto* question = new ClampedLabel(2, this);
        Typography::apply(question, TextStyle::caption);
        question->setFullText(m_prompt + QStringLiteral(" Type its name to confirm."));
        layout->addWidget(question);

        m_field = new QLineEdit(this);
        // The placeholder shows the exact name expected, so the user can see what to type.
        m_field->setPlaceholderText(m_confirmation.name);
        m_field->setFont(Typography::font(TextStyle::subheadline));
        // A name is typed as it is spelled; nothing may capitalise or complete it.
        m_field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                     Qt::ImhSensitiveData);
        makeField(m_field);
        // This re-checks on every edit. m_confirm is only created later, by makeButtons(), but the
        // lambda runs only on later typing.
        connect(m_field, &QLineEdit::textChanged, this,
                [this] { m_confirm->setEnabled(confirmed()); });
        // Return with a name that is not accepted does nothing. The button stays disabled and no
        // signal goes out.
        connect(m_field, &QLineEdit::returnPressed, this, [this] {
            if (confirmed())
                Q_EMIT onConfirm();
        });
        line->addWidget(m_field, 1);
    } else {
        // Without a field, the prompt is elided to one line and the stretch pushes the buttons to
        // the right edge.
        auto* question = new ElidedLabel(this);
        Typography::apply(question, TextStyle::caption);
        question->setText(m_prompt);
        line->addWidget(question);
        line->addStretch(1);
    }
    line->addWidget(makeButtons());
    layout->addLayout(line);
    // This sets the starting state from an empty field, or from no field at all, whichever
    // accepts() allows.
    m_confirm->setEnabled(confirmed());
    // The row's focus goes to the field when there is one, and otherwise to "Cancel". A
    // destructive button never starts focused.
    setFocusProxy(m_field ? static_cast<QWidget*>(m_field) : m_cancel);
}

QWidget* ConfirmRow::makeButtons() {
    auto* buttons = new QWidget(this);
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(itemGap);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), buttons);
    m_confirm = new QPushButton(verb(m_action), buttons);
    for (QPushButton* button : {m_cancel, m_confirm}) {
        button->setFont(Typography::font(TextStyle::subheadline));
        // Return belongs to the field, which checks the name first.
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    Typography::makeBordered(m_cancel);
    makeDestructive(m_confirm);
    // A screen reader hears the prompt along with the button's verb, so the action's target is
    // announced.
    m_confirm->setAccessibleDescription(m_prompt);
    connect(m_cancel, &QPushButton::clicked, this, &ConfirmRow::onCancel);
    // The click handler checks confirmed() again, so a click that reaches it can only confirm an
    // accepted name.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (confirmed())
            Q_EMIT onConfirm();
    });
    return buttons;
}

QString ConfirmRow::typed() const {
    return m_field ? m_field->text() : QString();
}

bool ConfirmRow::confirmed() const {
    return m_confirmation.accepts(typed());
}

// Keys that children leave unaccepted reach the row. Escape cancels from anywhere in it.
void ConfirmRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        Q_EMIT onCancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button takes Return as Space; the field has had its say already. The row
        // around must not take it as its own Return either way.
        event->accept();
        // Return on a disabled, focused confirm button is still accepted but does nothing. Return
        // on any other child is swallowed too.
        if (m_cancel->hasFocus())
            m_cancel->click();
        else if (m_confirm->hasFocus() && m_confirm->isEnabled())
            m_confirm->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// setFocus on the row itself lands on its focus proxy.
void ConfirmRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The field, or "Cancel" for a plain question, so the keyboard can answer at once.
    setFocus(Qt::OtherFocusReason);
}

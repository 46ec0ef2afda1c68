/*
 * Builds the floating find bar and turns user input into signals: typing or toggling case emits
 * searchChanged, while the buttons and the Enter and Escape keys emit step and close requests. The
 * owner runs the search, reads text and caseSensitivity, and reports back through setMatches;
 * nothing here searches. The bar starts hidden until open shows it.
 */
#include "terminal/TerminalFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

TerminalFindBar::TerminalFindBar(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_case(new QToolButton(this))
    , m_count(new QLabel(this)) {
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(2);

    m_field->setPlaceholderText(tr("Find"));
    m_field->setAccessibleName(tr("Find"));
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumWidth(160);
    // The filter lets Enter and Escape in the field step and close instead of reaching the line
    // edit.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_case->setText(u"Aa"_s);
    m_case->setCheckable(true);
    m_case->setToolTip(tr("Match Case"));
    m_case->setAccessibleName(tr("Match Case"));
    m_case->setAutoRaise(true);
    layout->addWidget(m_case);

    // Wide enough for four-digit counts, so the label, and the bar with it, keeps its size as the
    // numbers change.
    m_count->setMinimumWidth(
        m_count->fontMetrics().horizontalAdvance(tr("%1 of %2").arg(9999).arg(9999)));
    m_count->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_count);

    const auto button = [this, layout](Qt::ArrowType arrow, const QString& name,
                                       const QString& tip) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        b->setAccessibleName(name);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    // Enter steps to the previous match, as the tooltips and eventFilter below also have it.
    connect(button(Qt::UpArrow, tr("Previous Match"), tr("Previous Match (Enter)")),
            &QToolButton::clicked, this, &TerminalFindBar::previousRequested);
    connect(button(Qt::DownArrow, tr("Next Match"), tr("Next Match (Shift+Enter)")),
            &QToolButton::clicked, this, &TerminalFindBar::nextRequested);
    auto* close = new QToolButton(this);
    close->setText(u"\u2715"_s);
    close->setToolTip(tr("Close (Esc)"));
    close->setAccessibleName(tr("Close Find"));
    close->setAutoRaise(true);
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, &TerminalFindBar::closeRequested);

    connect(m_field, &QLineEdit::textChanged, this, &TerminalFindBar::searchChanged);
    // A case toggle reruns the search just as an edit does, through the same signal.
    connect(m_case, &QToolButton::toggled, this, &TerminalFindBar::searchChanged);
    // Focus given to the bar goes to the field.
    setFocusProxy(m_field);
    hide();
}

QString TerminalFindBar::text() const {
    return m_field->text();
}

Qt::CaseSensitivity TerminalFindBar::caseSensitivity() const noexcept {
    return m_case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void TerminalFindBar::open() {
    // adjustSize fits the bar to its contents before it is shown, and raise keeps it above the
    // terminal it floats over.
    adjustSize();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void TerminalFindBar::setMatches(int current, int total) {
    // An empty field clears the count whatever total is, so "No matches" never shows before
    // anything is typed.
    if (m_field->text().isEmpty()) {
        m_count->clear();
    } else if (total == 0) {
        m_count->setText(tr("No matches"));
    } else {
        m_count->setText(tr("%1 of %2").arg(current).arg(total));
    }
}

bool TerminalFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (key->modifiers() & Qt::ShiftModifier) {
                Q_EMIT nextRequested();
            } else {
                Q_EMIT previousRequested();
            }
            // Returning true consumes the key, so the field never sees it.
            return true;
        case Qt::Key_Escape:
            Q_EMIT closeRequested();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

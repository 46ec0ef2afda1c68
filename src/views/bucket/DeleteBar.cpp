/*
 * Shows and drives the deletion question for a BucketBrowser. render re-reads browser.deletion()
 * on every deletionChanged signal and chooses the prompt text, the colour and which of the
 * spinner, name field, Cancel/Close and Delete are visible. confirmed() applies one rule, used
 * both to enable Delete and to guard confirm(). That rule is the confirming stage, keys left to
 * delete, and the typed bucket name when one is required. Cancel, Close and Escape all go back to
 * browser.cancelDelete().
 */
#include "views/bucket/DeleteBar.h"

#include "core/Resource.h"
#include "platform/Typography.h"
#include "views/bucket/BucketText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

namespace {

using Kind = BucketBrowser::Deletion::Kind;

// Count phrase with the singular form for one, for example "1 folder" or "3 folders".
QString folderWord(qsizetype count) {
    return count == 1 ? QStringLiteral("1 folder") : BucketText::number(count) + u" folders";
}

// The red button: it deletes for good.
void makeDestructive(QPushButton* button) {
    // The red fill is adjusted so that white text stays readable on it.
    const QColor fill = Typography::legible(Typography::red(), {QColor(Qt::white)});
    QColor faded = fill;
    faded.setAlphaF(0.35f);
    // The disabled state uses the same red at 35% opacity. The focus ring is 1px thicker and the
    // padding is 1px smaller (1+10 = 2+9), so the text does not move when the button gains focus.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; "
                       "border-radius: 5px; padding: 2px 10px; }"
                       "QPushButton:focus { border: 2px solid palette(highlight); "
                       "padding: 1px 9px; }"
                       "QPushButton:disabled { background: %2; border-color: transparent; "
                       "color: rgba(255, 255, 255, 180); }")
            .arg(fill.name(QColor::HexArgb), faded.name(QColor::HexArgb)));
}

} // namespace

// Text for each stage, without the "can't be undone" tail that render adds. It returns empty for
// none and the browser's own message for failed.
QString DeleteBar::prompt(const BucketBrowser::Deletion& deletion) {
    switch (deletion.kind) {
    case Kind::none:
        return {};
    case Kind::counting:
        // A single folder is named by its key while counting; several folders are only counted.
        return deletion.folders.size() == 1
                   ? u"Counting what is under " + deletion.folders.first() + u"\u2026"
                   : u"Counting what is under " + folderWord(deletion.folders.size()) + u"\u2026";
    case Kind::failed:
        return deletion.message;
    case Kind::confirming:
        break;
    }
    const QString size = BucketText::size(deletion.bytes);
    // Counting can find nothing under the chosen folders, which leaves nothing to confirm.
    if (deletion.keys.isEmpty())
        return QStringLiteral("Nothing is left to delete there.");
    // Plain objects only: the count comes from objectRows, the selected rows.
    if (deletion.folders.isEmpty())
        return u"Delete " + BucketText::objects(deletion.objectRows) + u" (" + size + u")?";
    // With folders, the total is taken from every key found, objects inside the folders included.
    const QString amount = BucketText::objects(deletion.keys.size()) + u", " + size;
    // One folder and no loose objects reads as "everything under <folder>".
    if (deletion.folders.size() == 1 && deletion.objectRows == 0)
        return u"Delete everything under " + deletion.folders.first() + u"? " + amount;
    // A mixed selection names both parts, for example "2 folders and 3 objects", then the totals.
    QString what = folderWord(deletion.folders.size());
    if (deletion.objectRows > 0)
        what += u" and " + BucketText::objects(deletion.objectRows);
    return u"Delete " + what + u" with everything in them? " + amount + u" in all";
}

DeleteBar::DeleteBar(BucketBrowser& browser, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_spinner(new Spinner(this))
    , m_text(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_delete(new QPushButton(QStringLiteral("Delete"), this)) {
    setAccessibleName(QStringLiteral("Delete"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_spinner);
    // Keys are never markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Typography::apply(m_text, TextStyle::callout);
    line->addWidget(m_text, 1);
    column->addLayout(line);

    auto* answer = new QHBoxLayout;
    answer->setSpacing(8);
    // The bucket's name appears greyed in the empty field as the text to copy.
    m_field->setPlaceholderText(m_browser.target().bucket);
    m_field->setAccessibleName(QStringLiteral("Bucket name"));
    m_field->setAccessibleDescription(QStringLiteral("Type the bucket's name to confirm"));
    // A name is typed as it is spelled; nothing may capitalise or complete it.
    m_field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                 Qt::ImhSensitiveData);
    // Delete becomes enabled as soon as the typed text passes the check, with no extra button
    // press.
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_delete->setEnabled(confirmed()); });
    connect(m_field, &QLineEdit::returnPressed, this, &DeleteBar::confirm);
    answer->addWidget(m_field, 1);
    answer->addStretch();
    Typography::makeBordered(m_cancel);
    // Neither button takes Return, so Return in the field goes to returnPressed and then
    // confirm().
    m_cancel->setAutoDefault(false);
    m_delete->setAutoDefault(false);
    makeDestructive(m_delete);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_browser.cancelDelete(); });
    connect(m_delete, &QPushButton::clicked, this, &DeleteBar::confirm);
    answer->addWidget(m_cancel);
    answer->addWidget(m_delete);
    column->addLayout(answer);

    // Every change of the browser's deletion state redraws the bar. The first render sets the
    // initial visibility.
    connect(&m_browser, &BucketBrowser::deletionChanged, this, &DeleteBar::render);
    render();
}

bool DeleteBar::confirmed() const {
    const BucketBrowser::Deletion& deletion = m_browser.deletion();
    // Only the confirming stage with at least one key can be confirmed.
    if (deletion.kind != Kind::confirming || deletion.keys.isEmpty())
        return false;
    // The typed name is checked only when the deletion requires it.
    return !deletion.needsTypedName() ||
           Confirmation::typeName(m_browser.target().bucket).accepts(m_field->text());
}

void DeleteBar::confirm() {
    // Checks again, so Return in the field cannot delete while the Delete button is disabled.
    if (confirmed())
        m_browser.confirmDelete();
}

void DeleteBar::render() {
    const BucketBrowser::Deletion& deletion = m_browser.deletion();
    const bool shown = deletion.kind != Kind::none;
    // Read before setVisible, so focus moves only when the bar has just appeared.
    const bool wasHidden = isHidden();
    setVisible(shown);
    if (!shown) {
        // The field is emptied when the bar hides, so the next deletion starts without a typed
        // name.
        m_field->clear();
        return;
    }
    QString text = prompt(deletion);
    const bool typed = deletion.kind == Kind::confirming && deletion.needsTypedName();
    if (typed)
        text += QStringLiteral("\nThis can\u2019t be undone. Type the bucket\u2019s name to "
                               "confirm.");
    else if (deletion.kind == Kind::confirming && !deletion.keys.isEmpty())
        text += QStringLiteral(" This can\u2019t be undone.");
    m_text->setText(text);
    m_text->setAccessibleName(text);
    QPalette palette = m_text->palette();
    // Failures are shown in orange, every other stage in the primary text colour.
    palette.setColor(QPalette::WindowText, deletion.kind == Kind::failed
                                               ? Typography::orange()
                                               : Typography::textColor(Tone::primary));
    m_text->setPalette(palette);
    m_spinner->setVisible(deletion.kind == Kind::counting);
    m_field->setVisible(typed);
    m_delete->setVisible(deletion.kind == Kind::confirming && !deletion.keys.isEmpty());
    m_delete->setEnabled(confirmed());
    // "Cancel" while something can still be stopped or declined, and "Close" once there is nothing
    // to delete or the deletion failed.
    m_cancel->setText(deletion.kind == Kind::confirming && !deletion.keys.isEmpty()
                          ? QStringLiteral("Cancel")
                      : deletion.kind == Kind::counting ? QStringLiteral("Cancel")
                                                        : QStringLiteral("Close"));
    // The keyboard answers at once: the field when a name is asked, else Cancel.
    if (wasHidden || typed)
        (typed ? static_cast<QWidget*>(m_field) : m_cancel)->setFocus(Qt::OtherFocusReason);
}

void DeleteBar::keyPressEvent(QKeyEvent* event) {
    // Escape that reaches the bar cancels the deletion at any stage.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        m_browser.cancelDelete();
        return;
    }
    QWidget::keyPressEvent(event);
}

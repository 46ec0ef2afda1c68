/*
 * Turns Escape, Down, Return and Enter into the field's own actions and passes every other key on
 * to QLineEdit, while the length cap stops typed or pasted text at longest characters.
 */
#include "views/overview/SearchField.h"

#include <QKeyEvent>

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Search names, ids, states, tags (env=prod, team:)"));
    setClearButtonEnabled(true);
    setMaxLength(longest);
    setAccessibleName(QStringLiteral("Search resources"));
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    // Keypad Enter arrives with KeypadModifier, so that one is allowed too; any other modifier,
    // such as Shift+Return, falls through to QLineEdit.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            // Taken here either way: the panel around must not close on it.
            if (text().isEmpty())
                Q_EMIT closeRequested();
            else
                clear();
            event->accept();
            return;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT matchesRequested();
            event->accept();
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

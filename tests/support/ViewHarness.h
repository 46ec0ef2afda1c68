#pragma once

#include "models/AppState.h"
#include "platform/Typography.h"
#include "support/AppStateHarness.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <unicode/locid.h>

#include <memory>
#include <optional>

// The shared app-state harness, plus (below) ways to read a view the way a user does: by its
// visible texts.
using ViewHarness = AppStateHarness;

namespace view {

// Amounts, months and times as an English (US) user reads them, whatever the machine's locale.
inline void readAsUSEnglish() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

// The texts a user can see in root: labels as drawn and button titles, of shown widgets only.
inline QStringList visibleTexts(const QWidget* root) {
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && !label->text().isEmpty())
            texts << label->text();
        else if (const auto* elided = qobject_cast<const ElidedLabel*>(widget))
            texts << elided->displayedText();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                 button && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// Waits until the start-up's sign-in check has an outcome, so no run is left behind when the
// test ends.
inline void settle(const AppState& state) {
    QTRY_VERIFY_WITH_TIMEOUT(state.auth().is(AuthState::Kind::failed) ||
                                 state.auth().is(AuthState::Kind::signedIn),
                             20000);
}

inline bool shows(const QWidget* root, const QString& text) {
    return visibleTexts(root).contains(text);
}

// The one widget of type W titled text, or null.
template <class W>
W* titled(const QWidget* root, const QString& text) {
    W* match = nullptr;
    for (W* widget : root->findChildren<W*>()) {
        if (widget->text() != text)
            continue;
        if (match)
            return nullptr; // ambiguous: let the test fail rather than pick one
        match = widget;
    }
    return match;
}

} // namespace view

#pragma once

#include "core/Resource.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The question put under a resource's row before a destructive action runs: the prompt,
// "Cancel" and a red button named after the action. A typed-name confirmation adds a field and
// keeps the button disabled until the exact name is in it.
class ConfirmRow final : public QWidget {
    Q_OBJECT

public:
    ConfirmRow(ResourceAction action, QString prompt, Confirmation confirmation,
               QWidget* parent = nullptr);

    [[nodiscard]] ResourceAction action() const noexcept { return m_action; }
    [[nodiscard]] const QString& prompt() const noexcept { return m_prompt; }
    [[nodiscard]] const Confirmation& confirmation() const noexcept { return m_confirmation; }
    // What has been typed into the name field; empty without one.
    [[nodiscard]] QString typed() const;
    // Whether the action may run now.
    [[nodiscard]] bool confirmed() const;

Q_SIGNALS:
    // The user confirmed: the button, or Return in the field once the name matches.
    void onConfirm();
    // "Cancel" or Escape.
    void onCancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeButtons();

    ResourceAction m_action;
    QString m_prompt;
    Confirmation m_confirmation;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

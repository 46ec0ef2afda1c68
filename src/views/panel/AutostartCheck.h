#pragma once

#include <QCheckBox>
#include <QString>

// "Start at login": writes or removes the app's autostart entry. The box shows what the entry
// says, read again each time the panel shows it, so edits made elsewhere are seen.
class AutostartCheck final : public QCheckBox {
    Q_OBJECT

public:
    // path is the autostart entry, executable what it starts.
    explicit AutostartCheck(QWidget* parent = nullptr);
    AutostartCheck(QString path, QString executable, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply(bool enabled);
    void render();

    QString m_path;
    QString m_executable;
};

#pragma once

#include "models/AppState.h"

#include <QPushButton>
#include <QString>

// Under the sections of one region: what runs in the account's other regions, as the last
// load of every region found it ("3 running instances in 2 other regions"), so a forgotten
// machine shows before the bill does. A click shows every region.
class OtherRegionsLine final : public QPushButton {
    Q_OBJECT

public:
    explicit OtherRegionsLine(AppState& state, QWidget* parent = nullptr);

    // The words for what runs elsewhere; empty when nothing does.
    [[nodiscard]] static QString describe(const AppState::OtherRegions& others);

private:
    void render();

    AppState& m_state;
};

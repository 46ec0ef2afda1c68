#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// Where the tray takes the focus on a click (Wayland, StatusNotifier hosts), the panel first
// hides because it lost the focus, and the click's activation arrives just after. Taken as a
// toggle it would open the panel again, so the icon could never close it: an activation that
// soon after the panel hid itself is the same click and does nothing.
class ActivationDebounce {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds window{400};

    explicit ActivationDebounce(Clock clock = [] { return std::chrono::steady_clock::now(); })
        : m_clock(std::move(clock)) {}

    // The panel hid without the icon asking (focus loss, a click elsewhere).
    void panelHidItself() { m_hidAt = m_clock(); }

    // Called for each activation of the icon; true when it belongs to the click that hid the
    // panel. Only the first activation is swallowed: a second click opens the panel again.
    [[nodiscard]] bool swallows() {
        const std::optional<std::chrono::steady_clock::time_point> hidAt = m_hidAt;
        m_hidAt.reset();
        return hidAt && m_clock() - *hidAt < window;
    }

private:
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_hidAt;
};

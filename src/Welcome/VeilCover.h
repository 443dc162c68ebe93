#pragma once
// Raises a veil under a given window on a screen and lowers it again. The veil window is made
// on the first raise and dropped once its clearing ends; raising during a clearing takes the
// same veil back up from its present weight. Main thread only.
//
// Renames: `raise(on:over:)` is raise(screen, window); `lower(then:)` is lower(then).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ns { class Screen; class Window; }

namespace corvane {

class WelcomeVeil;

class VeilCover final : public std::enable_shared_from_this<VeilCover> {
public:
    // weighted fades in; blurred is at full weight at once; clear only absorbs clicks.
    enum class Look { weighted, blurred, clear };

    static std::shared_ptr<VeilCover> make(Look look) { return std::make_shared<VeilCover>(look); }
    explicit VeilCover(Look look) : look(look) {}

    // The display number when the veil went up now; none when it was up already or there is
    // no screen.
    std::optional<std::uint32_t> raise(const std::shared_ptr<ns::Screen>& screen, const std::shared_ptr<ns::Window>& over);
    // `then` runs once the veil has cleared (at once without a veil); a raise before that
    // drops it.
    void lower(std::function<void()> then);

    const Look look;
    const std::shared_ptr<WelcomeVeil>& veil() const { return veil_; }
    bool isRaised() const { return isRaised_; }

private:
    std::shared_ptr<WelcomeVeil> veil_;
    bool isRaised_ = false;
};

} // namespace corvane

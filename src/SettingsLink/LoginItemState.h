#pragma once
// The state of the launcher's login item, as the launcher reports it to the settings application.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class LoginItemState : std::uint8_t { on, off, needsApproval, unavailable };

inline constexpr std::array<LoginItemState, 4> allLoginItemStates{
    LoginItemState::on, LoginItemState::off, LoginItemState::needsApproval, LoginItemState::unavailable};

std::string_view rawValue(LoginItemState state);
std::optional<LoginItemState> loginItemState(std::string_view rawValue);

} // namespace corvane

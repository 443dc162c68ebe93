#pragma once
// The tile host's pipe protocol: 56-byte little-endian headers for the commands the launcher
// writes and the messages the host answers with, and the pure functions that turn them into
// bytes and back. Nothing here touches a file descriptor except readCommands/writeMessage,
// which take the read or write call as a parameter so the same code runs over memory in tests.
//
// Renamed against the platform names: none.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::Wire {

inline constexpr std::size_t headerSize = 56;
inline constexpr std::uint32_t maxPayload = 4096;
inline constexpr std::uint32_t commandMagic = 0x48425443;  // "CTBH" on the wire
inline constexpr std::uint32_t messageMagic = 0x48425446;  // "FTBH" on the wire
inline constexpr std::uint32_t helloGeneration = 4;
inline constexpr std::uint32_t maxSide = 2048;
inline constexpr std::uint32_t maxRenderMicroseconds = 4'000'000'000u;

using Header = std::array<std::uint8_t, headerSize>;

enum class Command : std::uint32_t { configure = 1, load = 6, unload = 7, snapshot = 8 };

enum class Kind : std::uint32_t { hello = 1, frame = 2, failed = 3, relieved = 4, loaded = 7 };

// Flag bits, by the header they appear in.
namespace flags {
inline constexpr std::uint32_t darkAppearance = 2;        // configure
inline constexpr std::uint32_t refreshIconAppearance = 8; // configure
inline constexpr std::uint32_t requireSignatures = 0x20;  // load
inline constexpr std::uint32_t refreshAvailable = 1;      // hello
inline constexpr std::uint32_t snapshotAnswer = 4;        // frame
inline constexpr std::uint32_t iconServices = 16;         // frame
} // namespace flags

// A command header as the launcher writes it.
struct Received {
    std::uint32_t magic = commandMagic;
    std::uint32_t command = 0;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::uint32_t flags = 0;
    std::uint32_t payloadLength = 0;
    double scale = 0;
    double reliefDelay = 0;
    double reliefCeiling = 0;
    double largest = 0;
};

// A message header as the host writes it. Fields a kind does not use stay 0.
struct Message {
    std::uint32_t magic = messageMagic;
    std::uint32_t kind = 0;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::uint32_t flags = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerRow = 0;
    std::uint32_t payloadLength = 0;
    std::uint32_t renderMicroseconds = 0;
    double pointWidth = 0;
    double pointHeight = 0;

    friend bool operator==(const Message&, const Message&) = default;
};

Header encode(const Received& header);
Header encode(const Message& header);
// Both need at least headerSize bytes; shorter input gives nothing. Only the first 56 are read.
std::optional<Received> decodeReceived(std::span<const std::uint8_t> bytes);
std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes);

// Why a command header ends the stream, if it does.
enum class HeaderFault { none, badMagic, payloadTooLong };
HeaderFault check(const Received& header);

// The command a number names; 0, 2...5 and everything above 8 name none.
std::optional<Command> command(std::uint32_t number);

// Message builders. The frame builder fills bytesPerRow and payloadLength from the size.
Message hello(bool refreshAvailable);
Message failed(std::uint32_t slot, std::string_view reason);
Message relieved();
Message loaded(std::uint32_t slot, double pointWidth, double pointHeight);
Message frame(std::uint32_t slot, std::uint32_t generation, std::uint32_t flags, std::uint32_t width,
              std::uint32_t height, double renderSeconds, double pointWidth, double pointHeight);

// width × 8 bytes rounded up to a multiple of 64.
constexpr std::uint32_t bytesPerRow(std::uint32_t width) { return (width * 8 + 63) / 64 * 64; }
// Seconds to whole microseconds, clamped to 0...4,000,000,000 (NaN gives 0).
std::uint32_t renderMicroseconds(double seconds);

// The load payload as a path: UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decodePath(std::span<const std::uint8_t> payload);

// How the reader's loop ended: the status the process exits with.
enum class ReadEnd { endOfInput = 0, malformedHeader = 2 };

// The reader's loop over any read call shaped like read(2) (returns bytes read, 0 at the end,
// -1 with errno). Fills exactly 56 header bytes, checks them, then fills exactly the payload,
// and hands each well-formed command with its payload to `deliver` (commands that are not one
// of the four included: the caller drops those). Interrupted reads are retried. Never reads
// past a malformed header.
template <class Read, class Deliver>
ReadEnd readCommands(Read&& read, Deliver&& deliver);

// Writes one message, header then payload, with one loop over a write call shaped like
// write(2); interrupted calls are retried. False when a write fails or writes nothing.
template <class Write>
bool writeMessage(Write&& write, const Message& header, std::span<const std::uint8_t> payload);

} // namespace corvane::Wire

#include "corvane_tilehost/WireLoops.h"

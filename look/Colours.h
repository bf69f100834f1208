#pragma once

#include <cstdint>

// The program's colours as 0xRRGGBB, without alpha. Windows turn them into a colour through
// look::Colour (app/controls/WindowLook.h), the artwork through assets/Palette.h.
namespace korva::colour {

inline constexpr std::uint32_t WindowBackground = 0x1B2A32; // under every background picture
inline constexpr std::uint32_t TitleStrip = 0x184E5C;
inline constexpr std::uint32_t EditBackground = 0x131E24;
inline constexpr std::uint32_t EditText = 0xCBB5B6;
inline constexpr std::uint32_t Text = 0xDBC2C2;   // titles, versions, hints, jobs, job time, tool names
inline constexpr std::uint32_t Accent = 0x65E2FC; // links, messages, percentage, file line, tool numbers
inline constexpr std::uint32_t Green = 0x64E168;  // "Connecting...", "Machining", "Getting Tools\nData"
inline constexpr std::uint32_t Red = 0xF43D42;    // alarms, "Change Tool", refusals
inline constexpr std::uint32_t White = 0xFFFFFF;  // the machine name

} // namespace korva::colour

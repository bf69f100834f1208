#pragma once

#include "look/Colours.h"
#include "look/TextSizes.h"

#include <cstdint>

// Texts several parts of the program show, and the looks of the status line.
namespace korva::look {

inline constexpr char WindowTitle[] = "KORVA Rivo";

// The windows' names for assistive tools: every window shows the caption above, so each has a name of
// its own that says which window it is.
inline constexpr char MainWindowName[] = "KORVA Rivo";
inline constexpr char ConnectWindowName[] = "Connect to KORVA";
inline constexpr char MessageWindowName[] = "Message";
inline constexpr char StopQuestionName[] = "Stop sending?";

// The machine name caption while the settings hold no name.
inline constexpr char DefaultMachineName[] = "KORVA";

// The connecting view's file line, followed by the controller's address.
inline constexpr char TryingToConnectPrefix[] = "Trying to connect to\nIP: ";
// Added to the connecting view when nothing has answered for a while.
inline constexpr char NoAnswerYet[] = "No answer yet: check the address and that the machine is on";

// One look of the status line lbl_Machine_Status: its text, size in pixels and colour.
struct StatusLineLook {
    const char* text;
    int pixels;
    std::uint32_t colour;
};

inline constexpr StatusLineLook Connecting{"Connecting...", textsize::ConnectingPixels, colour::Green};
inline constexpr StatusLineLook GettingTools{"Getting Tools\nData", textsize::GettingToolsPixels,
                                             colour::Green};
inline constexpr StatusLineLook Machining{"Machining", textsize::MachiningPixels, colour::Green};
inline constexpr StatusLineLook Stopped{"Machine Stopped", textsize::StoppedPixels, colour::Text};
inline constexpr StatusLineLook SendingFile{"Sending File...", textsize::SendingFilePixels, colour::Green};
inline constexpr StatusLineLook ChangeTool{"Change Tool", textsize::ChangeToolPixels, colour::Red};
// An alarm's text comes from the alarm table.
inline constexpr StatusLineLook Alarm{nullptr, textsize::AlarmPixels, colour::Red};

} // namespace korva::look

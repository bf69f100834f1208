#pragma once

#include <QString>

namespace korva {

// What the transfer display draws on the main window and the message window. The window side
// implements it (holding the controls); tests use a recording fake. Every call comes on the UI
// thread.
class TransferView {
public:
    virtual ~TransferView() = default;

    // The progress ring: picture n (0 to 100) with the text n + "%".
    virtual void ShowProgressRing(int percent) = 0;

    // Caption of lbl_NC_File_Sent_Time (the estimate, the file size, the "File sent" line).
    virtual void SetSentTimeText(const QString& text) = 0;

    // Shows or hides lbl_NC_File_Sent_Time.
    virtual void SetSentTimeVisible(bool visible) = 0;

    // Shows the message window with this text.
    virtual void ShowMessage(const QString& text) = 0;
};

} // namespace korva

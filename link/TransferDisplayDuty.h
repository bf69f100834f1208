#pragma once

namespace korva {

// What the connection controller asks of the transfer display, on the UI thread.
class TransferDisplayDuty {
public:
    virtual ~TransferDisplayDuty() = default;

    // State 7, every tick: the transfer's percentage on the progress ring and the remaining time on
    // the sent-time line.
    virtual void ShowProgress() = 0;

    // State 8: a transfer has just succeeded. Starts tmr_File_Sent_Time (a running one keeps its
    // rhythm) and shows lbl_NC_File_Sent_Time.
    virtual void ShowSuccess() = 0;

    // A transfer has failed (TransferResult 1 to 5): the message of that code in the message window,
    // and lbl_NC_File_Sent_Time hidden.
    virtual void ShowFailure(int transferResult) = 0;
};

} // namespace korva

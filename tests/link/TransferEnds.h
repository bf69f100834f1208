#pragma once

#include "link/LinkStatus.h"

#include <QByteArray>

namespace korva::test {

// Leaves a transfer's end in the link as the transfer thread's last step does: LinkFileSent for a
// file sent whole, a failure's TransferResult code, and the end record that the tick reports.
inline TransferEnd LeaveTransferEnd(LinkShared& link, TransferEnd::Kind kind, const QByteArray& fileName,
                                    std::int32_t result = TransferNone, bool cutShort = false) {
    TransferEnd end;
    end.kind = kind;
    end.fileName = fileName;
    end.result = kind == TransferEnd::Kind::Failed ? result : TransferNone;
    end.cutShort = cutShort;
    end.fileBytes = 2048;
    end.sentBytes = kind == TransferEnd::Kind::Sent ? 2048 : cutShort ? 1422 : 0;
    link.LinkStatus.LinkState = kind == TransferEnd::Kind::Sent ? LinkFileSent : LinkSendingFile;
    if (end.result != TransferNone)
        link.LinkStatus.TransferResult = end.result;
    link.FinishTransfer(end);
    return end;
}

} // namespace korva::test

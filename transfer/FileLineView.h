#pragma once

#include <QString>
#include <cstdint>

namespace korva {

// The file line lbl_NC_File_Name as the file intake and the status panel write it: one text in one
// colour (0xRRGGBB), on one line of the given height in pixels (FileLineHeightPixels of the screen's
// density, which the writer is given). Called on the UI thread.
class FileLineView {
public:
    virtual ~FileLineView() = default;

    virtual void ShowFileLine(const QString& text, std::uint32_t rgb, int heightPixels) = 0;
};

} // namespace korva

// The acknowledgements file's size cap, at its boundary: a file of exactly the cap is shown, one
// byte more reads as the fallback sentence.

#include "Welcome/AcknowledgementsWindow.h"

#include "Foundation/Bundle.h"
#include "Foundation/URL.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using corvane::AcknowledgementsWindow;

// One bundle serves every size while the file beneath it is replaced, so text has to read the file
// at each call.
TEST(AcknowledgementsCap, AFileOfExactlyTheCapIsReadAndOneByteMoreIsNot) {
    corvane::test::TempDir folder;
    const std::string resources = folder.path() + "/Corvane Settings.app/Contents/Resources";
    std::filesystem::create_directories(resources);
    const auto bundle = ns::Bundle::make(ns::URL::fileURL(folder.path() + "/Corvane Settings.app/"));
    // Pins the cap itself at 1,048,576 bytes, since the sizes below are derived from it and would
    // follow any change.
    EXPECT_EQ(AcknowledgementsWindow::largestFile, std::size_t{1} << 20);
    for (const std::size_t size : {std::size_t{1}, AcknowledgementsWindow::largestFile - 1, AcknowledgementsWindow::largestFile,
                                   AcknowledgementsWindow::largestFile + 1}) {
        SCOPED_TRACE(size);
        const std::string bytes(size, 'a');
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before text reads it. Truncation clears what the previous size left.
        std::ofstream(resources + "/Acknowledgments.txt", std::ios::binary | std::ios::trunc) << bytes;
        const std::string shown = AcknowledgementsWindow::text(bundle);
        if (size <= AcknowledgementsWindow::largestFile)
            EXPECT_EQ(shown, bytes);
        else
            EXPECT_EQ(shown, AcknowledgementsWindow::fallback);
    }
}

} // namespace

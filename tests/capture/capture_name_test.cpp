// Capture file names: five digits at least, six from the 100,001st capture on.
#include <gtest/gtest.h>

#include <string>

#include "capture_name.h"

TEST(CaptureName, HasAtLeastFiveDigitsAndGrowsPastThem) {
    const struct {
        int32_t number;
        const char* name;
    } cases[] = {
        {0, "00000screenshot.bmp"},       {1, "00001screenshot.bmp"},
        {99999, "99999screenshot.bmp"},   {100000, "100000screenshot.bmp"},
        {2147483647, "2147483647screenshot.bmp"},
    };
    for (const auto& c : cases) {
        char name[kCaptureNameSize];
        format_capture_name(c.number, name);
        EXPECT_EQ(std::string(name), c.name);
    }
}

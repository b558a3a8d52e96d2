/*
 * Checks that a default-constructed device context reports 96 pixels per inch both ways.
 */
#include <gtest/gtest.h>

#include "platform/fonts/DeviceContext.h"

using namespace qel;

namespace {

TEST(DeviceContext, ScreenIs96Dpi) {
    TDeviceContext dc;
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
}

}  // namespace

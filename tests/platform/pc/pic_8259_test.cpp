// The 8259 model alone: mask, in-service, end of interrupt, priority.
#include "platform/pc/pic_8259.h"

#include <gtest/gtest.h>

using pc::Pic8259;

TEST(Pic8259, MaskGatesDelivery) {
    Pic8259 pic;
    EXPECT_EQ(pic.read(1), Pic8259::boot_mask);
    EXPECT_FALSE(pic.can_deliver(4));
    pic.write(1, uint8_t(pic.read(1) & ~0x10));
    EXPECT_TRUE(pic.can_deliver(4));
    EXPECT_FALSE(pic.can_deliver(3));
}

TEST(Pic8259, InServiceBlocksTheLineUntilItsEndOfInterrupt) {
    Pic8259 pic;
    pic.write(1, 0x00);
    pic.begin_service(4);
    EXPECT_FALSE(pic.can_deliver(4));
    EXPECT_FALSE(pic.can_deliver(5)); // lower priority waits as well
    EXPECT_TRUE(pic.can_deliver(3));  // higher priority may nest
    pic.begin_service(3);
    pic.write(0, 0x20); // non-specific: the highest in service, IRQ 3
    EXPECT_EQ(pic.in_service(), 0x10);
    pic.write(0, 0x20);
    EXPECT_EQ(pic.in_service(), 0x00);
    EXPECT_TRUE(pic.can_deliver(4));
    pic.begin_service(3);
    pic.begin_service(4);
    pic.write(0, 0x64); // specific EOI for IRQ 4
    EXPECT_EQ(pic.in_service(), 0x08);
}

TEST(Pic8259, ReadBackOfRequestsAndInService) {
    Pic8259 pic;
    pic.set_request(4, true);
    pic.begin_service(3);
    EXPECT_EQ(pic.read(0), 0x10); // IRR by default
    pic.write(0, 0x0B);           // OCW3: read ISR
    EXPECT_EQ(pic.read(0), 0x08);
    pic.write(0, 0x0A);
    EXPECT_EQ(pic.read(0), 0x10);
}

TEST(Pic8259, InitialisationWordsDoNotLandInTheMask) {
    Pic8259 pic;
    pic.write(0, 0x11); // ICW1: cascade, ICW4 follows
    pic.write(1, 0x08); // ICW2
    pic.write(1, 0x04); // ICW3
    pic.write(1, 0x01); // ICW4
    EXPECT_EQ(pic.mask(), 0x00);
    pic.write(1, 0xEF);
    EXPECT_EQ(pic.mask(), 0xEF);
}

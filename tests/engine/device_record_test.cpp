// The program's drive record: capacity texts, feature bits, the selection rule.
#include "core/UpdaterInfo.h"
#include "engine/CDevice.h"
#include "engine/Inventory.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(CDevice, CapacityTexts) {
    struct Case {
        uint64_t sectors;
        const char* list;
        const char* page;
    };
    for (const Case& c :
         {Case{500118192, "238.47GB", "256GB"}, Case{3907029168, "1863.02GB", "2TB"},
          Case{1953125000, "931.32GB", "1TB"}, // exactly 1000 GB
          Case{1953124000, "931.32GB", "1000GB"}, Case{0, "0.00GB", "0GB"}}) {
        CDevice d;
        d.m_rec.sectors = c.sectors;
        EXPECT_EQ(d.ListCapacityText(), c.list) << c.sectors;
        EXPECT_EQ(d.PageCapacityText(), c.page) << c.sectors;
    }
}

TEST(CDevice, FeatureBits) {
    struct Case {
        uint16_t supported;
        int smart, erase;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 2}, Case{3, 1, 2}, Case{0xFFFC, 0, 0}}) {
        CDevice d;
        d.m_rec.supportedFeatures = c.supported;
        EXPECT_EQ(d.IsSupportSMART(), c.smart) << c.supported;
        EXPECT_EQ(d.IsSupportSecurityErase(), c.erase) << c.supported;
    }
}

TEST(CDevice, StartsEmpty) {
    CDevice d;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&d.m_rec);
    EXPECT_EQ(std::count(bytes, bytes + sizeof d.m_rec, 0), static_cast<long>(sizeof d.m_rec));
    EXPECT_EQ(d.m_firmware_update.m_bIsNew, -1);
}

TEST(Inventory, SelectionAfterAScan) {
    struct Case {
        std::vector<int> supported; // flags of the records 0.. (records past `total` are stale)
        int total;
        int selected, chosen;
    };
    const Case cases[] = {
        {{1, 0, 1}, 3, 2, 2},  // still selectable: kept
        {{1, 0, 1}, 3, 1, 0},  // no longer offered: the first that is
        {{0, 0, 1}, 3, 7, 2},  // out of range
        {{0, 1, 1}, 3, -1, 1}, // none selected before
        {{0, 0, 0}, 3, 0, -1}, // nothing to offer
        {{0, 1}, 1, 1, -1},    // a stale record behind the count is never chosen
        {{1}, 0, 0, -1},       // no drives at all
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.supported.size(); ++i)
            g_UpdaterInfo.m_arrDevices[i].m_rec.supported = static_cast<uint8_t>(c.supported[i]);
        g_UpdaterInfo.m_iTotalDevices = c.total;
        EXPECT_EQ(ChooseSelectedDevice(c.selected), c.chosen)
            << "selected " << c.selected << " of " << c.total;
    }
}

} // namespace

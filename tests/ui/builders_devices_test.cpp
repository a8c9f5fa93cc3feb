// The drive list panel.
#include "builders_fixture.h"
#include "ui/Builders.h"

namespace {

using buildertest::BuilderTest;
using buildertest::Drive;

// Expected markup of the selected drive's row. It has no link, and a blank comes before the name.
std::string SelectedRow(const std::string& name) {
    return "<tr><td colspan='2' class=\"driveSelected\"><div class=\"text_overflow\" "
           "style=\"text-overflow:ellipsis;\"> " +
           name + "</div></td></tr>";
}

// An unselected row's link passes the drive's record index, not its place in the list. With the
// second record hidden, the third is still Row(2, ...).
std::string Row(int index, const std::string& name) {
    return "<tr><td colspan='2'><a class=\"driveUnselected\" "
           "href=\"javascript:external.DeviceSelected(" +
           std::to_string(index) +
           ");\"> <div class=\"text_overflow\" style=\"text-overflow:ellipsis;\">" + name +
           "</div></a></td></tr>";
}

// The panel is a table 240 wide: a title cell and the refresh picture, then the rows.
std::string Panel(const std::string& title, const std::string& rows) {
    return "<table width=\"240\"><tr><td class=\"selectDrive\">" + title +
           "</td><td><img title=\"Refresh drive list\"/></td></tr>" + rows + "</table>";
}

// The default sector count gives "238.47GB": 500118192 × 512 = 256060514304 bytes, divided by
// 1024³. Likewise 488397168 sectors gives 232.89GB.
Drive Named(const std::string& model, bool listed = true, uint64_t sectors = 500118192) {
    Drive d;
    d.model = model;
    d.listed = listed;
    d.sectors = sectors;
    return d;
}

class DriveList : public BuilderTest {};

// A selection outside the records, or a negative one, moves to the first listed drive. A selected
// drive that is not listed stays selected but gets no row and no capacity. With nothing listed,
// the selection is left as it is under the "No updatable" title. With no records at all, the panel
// keeps its tags unreplaced.
TEST_F(DriveList, RowsSelectionAndCapacity) {
    struct Case {
        const char* why;
        std::vector<Drive> drives;
        int selected;
        int selectedAfter;
        std::string content;
        std::string capacity;
    };
    const Drive a = Named("Qelvari A"), b = Named("Qelvari B"), c = Named("Qelvari C");
    const Drive hidden = Named("Hidden", false);
    const Case cases[] = {
        {"second drive not listed",
         {a, hidden, c},
         0,
         0,
         Panel("Select Drive:", SelectedRow("Qelvari A") + Row(2, "Qelvari C")),
         "238.47GB"},
        {"selection beyond the records",
         {a, b, c},
         7,
         0,
         Panel("Select Drive:",
               SelectedRow("Qelvari A") + Row(1, "Qelvari B") + Row(2, "Qelvari C")),
         "238.47GB"},
        {"negative selection, first not listed",
         {hidden, b},
         -1,
         1,
         Panel("Select Drive:", SelectedRow("Qelvari B")),
         "238.47GB"},
        {"listed drive selected in the middle",
         {a, Named("Qelvari B", true, 488397168), c},
         1,
         1,
         Panel("Select Drive:",
               Row(0, "Qelvari A") + SelectedRow("Qelvari B") + Row(2, "Qelvari C")),
         "232.89GB"},
        {"selected drive not listed stays selected",
         {a, hidden},
         1,
         1,
         Panel("Select Drive:", Row(0, "Qelvari A")),
         ""},
        {"no drive listed",
         {hidden, hidden},
         5,
         5,
         Panel("No updatable<br> Qelvari SSD detected.", ""),
         ""},
        {"no records", {}, 0, 0, Panel("<SELECT_DRIVE_TITLE/>", "<DEVICES_TAG/>"), ""},
        {"nameless drive", {Named("")}, 0, 0, Panel("Select Drive:", SelectedRow("")), "238.47GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetDrives(c.drives, c.selected);
        // The capacity and the visible flag are reset before each case, so the values checked are
        // the ones this Show call set.
        g_UpdaterInfo.m_strCapacityText.clear();
        layers[LAYER_DEVICES].visible = 0;

        UIDevices::Show(layers, snapshot);

        EXPECT_EQ(layers[LAYER_DEVICES].content, c.content);
        EXPECT_EQ(layers[LAYER_DEVICES].visible, 1);
        EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, c.selectedAfter);
        EXPECT_EQ(g_UpdaterInfo.m_strCapacityText, c.capacity);
    }
}

// Each find starts where the previous line was found, so the lines must appear in this order. Once
// one is missing, at stays npos and every later line fails as well. The length traced is that of
// the two rows' markup.
TEST_F(DriveList, TracesTheCountAndTheRowsLength) {
    SetDrives({Named("Qelvari A"), Named("Qelvari B")}, 0);
    std::string trace = buildertest::Traced([&] { UIDevices::Show(layers, snapshot); });
    size_t rows = (SelectedRow("Qelvari A") + Row(1, "Qelvari B")).size();
    size_t at = 0;
    for (const std::string& line :
         {std::string("UIDevices::Show()\r\n"), std::string("UIDevices--m_iTotalDevices : 2 \n"),
          "UIDevices--strTextW.GetLength() : " + std::to_string(rows) + " \n",
          std::string("UIDevices--Show end\n")}) {
        at = trace.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " in " << trace;
    }
}

} // namespace

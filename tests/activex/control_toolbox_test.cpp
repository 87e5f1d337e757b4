// The toolbox image a container shows for the registered control: found through the
// registry's ToolboxBitmap32 entry, read from the module file and drawn by Qt.
#include <QImage>

#include "platform/com/ComModuleResources.h"
#include "tests/activex/control_test_support.h"

namespace {

class ControlToolbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { controltest::RegisterModuleOnce(); }
};

}  // namespace

TEST_F(ControlToolbox, TheRegisteredToolboxImageLoadsFromTheModule) {
    auto entry = tessaly::registry::Registry().GetString(
        tessaly::registry::Root::ClassesRoot,
        "CLSID\\{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}\\ToolboxBitmap32", "");
    ASSERT_TRUE(entry);
    auto parsed = ParseResourceEntry(*entry);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Id, 1);
    auto bytes = ReadModuleResource(parsed->Path, "bitmap", parsed->Id);
    ASSERT_TRUE(bytes);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())),
                                   "XPM"));
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner is transparent";
    EXPECT_EQ(image.pixelColor(6, 6), QColor("#C02020")) << "the link between the tables";
    EXPECT_TRUE(image.scaled(64, 64).save("control_toolbox.png"));
}

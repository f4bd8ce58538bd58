// Key legends of the default skin: every legend fits its key with one weight, so no caption is
// cut at a key's edge and none looks heavier than its neighbours.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSet>

#include "SkinModel.h"
#include "SkinPainter.h"

using namespace skingen;

namespace {

// Fonts are measured as skingen measures them: offscreen, with the fonts of this machine.
void EnsureApplication() {
    // QGuiApplication keeps references to argc and argv, so they are static and outlive it. The
    // platform variable is set before the only construction, so the one application shared by all
    // tests measures offscreen.
    static int argc = 1;
    static char name[] = "skingen_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

// Collects the full-size and small keys that show a legend.
std::vector<Element> Keys(const Window& w) {
    std::vector<Element> keys;
    for (const Element& e : w.elements) {
        if ((e.kind == Kind::Key || e.kind == Kind::SmallKey) && !e.legend.isEmpty()) {
            keys.push_back(e);
        }
    }
    return keys;
}

} // namespace

// Checks every legend line in both normal and pressed looks, since each look has its own key face.
// The drawn bounding rectangle must keep kLegendPadding from both side edges, with 0.01 px allowed
// for floating-point rounding, and must be no taller than the face.
TEST(KeyLegends, MainWindow_everyLegendInsideItsKeyFace) {
    EnsureApplication();
    const Window w = MainWindow(QStringLiteral("0.1.0"));
    const int wordPixels = WordLegendPixels(w);
    const std::vector<Element> keys = Keys(w);
    ASSERT_GT(keys.size(), 100u);
    for (const Element& key : keys) {
        for (Look look : {Look::Normal, Look::Pressed}) {
            const QRectF face = KeyFace(key, look);
            for (const LegendLine& line : LayoutLegend(key, face, wordPixels)) {
                const QRectF drawn = QFontMetricsF(line.font).boundingRect(
                    line.box, static_cast<int>(line.align), line.text);
                EXPECT_GE(drawn.left(), face.left() + kLegendPadding - 0.01)
                    << key.key.toStdString() << " \"" << line.text.toStdString() << "\"";
                EXPECT_LE(drawn.right(), face.right() - kLegendPadding + 0.01)
                    << key.key.toStdString() << " \"" << line.text.toStdString() << "\"";
                EXPECT_LE(drawn.height(), face.height())
                    << key.key.toStdString() << " \"" << line.text.toStdString() << "\"";
            }
        }
    }
}

// QFontInfo gives the family actually matched on this machine, not the one requested. Only lines
// longer than three characters count as words for the shared pixel size.
TEST(KeyLegends, MainWindow_oneWeightAndWordsShareOneSize) {
    EnsureApplication();
    const Window w = MainWindow(QStringLiteral("0.1.0"));
    const int wordPixels = WordLegendPixels(w);
    QSet<int> weights;
    QSet<QString> families;
    QSet<int> wordSizes;
    for (const Element& key : Keys(w)) {
        for (const LegendLine& line : LayoutLegend(key, KeyFace(key, Look::Normal), wordPixels)) {
            weights.insert(line.font.weight());
            families.insert(QFontInfo(line.font).family());
            if (line.text.size() > 3) { // "Home", "Caps Lock", "Scroll\nLock"
                wordSizes.insert(line.font.pixelSize());
            }
        }
    }
    EXPECT_EQ(weights.size(), 1);
    EXPECT_EQ(families.size(), 1);
    EXPECT_EQ(wordSizes.size(), 1);
    EXPECT_GE(wordPixels, kLegendMinPixels);
}

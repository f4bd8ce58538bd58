/*
 * Builds the application's look from three parts: Fusion wrapped in a proxy style that swaps in
 * painted message box icons, a dark palette made from the skin colour constants, and a style sheet
 * whose @name placeholders are replaced with hex colours. ApplyBrindleStyle installs all three on
 * the application, in that order. The helpers C and Hex turn a packed 0xRRGGBB value into a QColor
 * or its #rrggbb text.
 */
#include "gui/app/BrindleStyle.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include "core/skin/SkinColours.h"

namespace brindle {

namespace {

namespace sc = skincolour;

// QColor::fromRgb ignores any alpha byte in the value, so every skin colour comes out opaque.
QColor C(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// The #rrggbb form of QColor::name, which is what replaces the placeholders in the style sheet.
QString Hex(uint32_t rgb) {
    return C(rgb).name();
}

// The message box icons of the style are drawn for light windows; these are the skin's: an amber
// disc (information, question), an amber triangle (warning) or a red disc (error) with a dark
// sign, like the lit keys of the skin.
QPixmap MessageIcon(QStyle::StandardPixmap which, int size) {
    // Filled transparent so only the drawn disc or triangle shows against the message box.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Insets the shape by 6% on each side. For example, size 32 gives a box from 1.92 to 30.08,
    // 28.16 px wide.
    const QRectF box(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    // The gradient runs from the box's top to its bottom. The bottom stop is the accent made
    // darker, with darker(115) dividing its value by 1.15.
    QLinearGradient amber(box.topLeft(), box.bottomLeft());
    amber.setColorAt(0, QColor(0xff, 0xc2, 0x6b));
    amber.setColorAt(1, C(sc::kAccent).darker(115));
    QString sign;
    // Dark ink by default. Only the critical case switches the sign to white on the red disc.
    QColor ink = C(sc::kOnAccent);
    // Shapes are filled without an outline; the pen is set again for the sign after the switch.
    p.setPen(Qt::NoPen);
    switch (which) {
    case QStyle::SP_MessageBoxWarning: {
        QPolygonF triangle;
        // The apex sits at the top centre of the box and the base runs along its bottom edge.
        triangle << QPointF(box.center().x(), box.top()) << box.bottomRight() << box.bottomLeft();
        p.setBrush(amber);
        p.drawPolygon(triangle);
        sign = QStringLiteral("!");
        break;
    }
    case QStyle::SP_MessageBoxCritical:
        p.setBrush(QColor(0xc8, 0x3c, 0x3c));
        p.drawEllipse(box);
        // U+00D7, the multiplication sign, drawn as the cross.
        sign = QStringLiteral("\u00d7");
        ink = Qt::white;
        break;
    case QStyle::SP_MessageBoxQuestion:
        p.setBrush(amber);
        p.drawEllipse(box);
        sign = QStringLiteral("?");
        break;
    // Covers information and any other pixmap value; standardIcon only passes the four message box
    // ones.
    default:
        p.setBrush(amber);
        p.drawEllipse(box);
        sign = QStringLiteral("i");
        break;
    }
    QFont font;
    font.setBold(true);
    // The glyph is 56% of the icon size, truncated. For example, size 64 gives 35 px.
    font.setPixelSize(static_cast<int>(size * 0.56));
    p.setFont(font);
    p.setPen(ink);
    // Moving only the top edge down by 18% of size lowers the sign's centre by 9% of size, toward
    // the wider lower part of the triangle. For example, size 48 lowers it by 4.32 px.
    const QRectF textBox =
        which == QStyle::SP_MessageBoxWarning ? box.adjusted(0, size * 0.18, 0, 0) : box;
    p.drawText(textBox, Qt::AlignCenter, sign);
    return pixmap;
}

// Fusion with the skin's message box icons.
class BrindleProxyStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion instance created here.
    BrindleProxyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // The four message box icons are painted here; every other request goes to Fusion unchanged.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        switch (which) {
        case SP_MessageBoxInformation:
        case SP_MessageBoxQuestion:
        case SP_MessageBoxWarning:
        case SP_MessageBoxCritical: {
            QIcon icon;
            // Three painted sizes let QIcon pick or scale from the nearest one to the size a
            // message box asks for.
            for (int size : {32, 48, 64})
                icon.addPixmap(MessageIcon(which, size));
            return icon;
        }
        default:
            return QProxyStyle::standardIcon(which, option, widget);
        }
    }
};

} // namespace

// Active and Inactive get identical colours, so a window does not change colour when it loses
// focus. Disabled gets its own, dimmer set.
QPalette BrindlePalette() {
    QPalette p;
    const QColor window = C(sc::kWindowTop);
    const QColor text = C(sc::kLegend);
    const QColor dim = C(sc::kLegendDim);
    // The one colour not taken from the skin constants: a grey for text on disabled controls.
    const QColor disabledText(0x55, 0x5a, 0x63);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, C(sc::kWell));
        p.setColor(group, QPalette::AlternateBase, C(sc::kCard));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, dim);
        p.setColor(group, QPalette::Button, C(sc::kButtonTop));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, C(sc::kAccent));
        p.setColor(group, QPalette::HighlightedText, C(sc::kOnAccent));
        p.setColor(group, QPalette::Link, C(sc::kAccent));
        p.setColor(group, QPalette::LinkVisited, C(sc::kAccentDeep).lighter(150));
        p.setColor(group, QPalette::ToolTipBase, C(sc::kButtonBottom));
        p.setColor(group, QPalette::ToolTipText, text);
        // Fusion's bevels and frames.
        p.setColor(group, QPalette::Light, C(sc::kButtonHoverTop));
        p.setColor(group, QPalette::Midlight, C(sc::kButtonEdge));
        p.setColor(group, QPalette::Mid, C(sc::kCardBorder));
        p.setColor(group, QPalette::Dark, C(sc::kWindowBottom));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Disabled keeps the window colour but greys the text and wells. Any role not set here keeps
    // the default colour QPalette started with.
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, C(sc::kWindowBottom));
    p.setColor(QPalette::Disabled, QPalette::AlternateBase, C(sc::kWindowBottom));
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, C(sc::kDisabledFace));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    // A selection in a disabled view shows the button edge colour instead of amber.
    p.setColor(QPalette::Disabled, QPalette::Highlight, C(sc::kButtonEdge));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Light, C(sc::kDisabledEdge));
    p.setColor(QPalette::Disabled, QPalette::Midlight, C(sc::kDisabledEdge));
    p.setColor(QPalette::Disabled, QPalette::Mid, C(sc::kCardBorder));
    p.setColor(QPalette::Disabled, QPalette::Dark, C(sc::kWindowBottom));
    p.setColor(QPalette::Disabled, QPalette::Shadow, Qt::black);
    return p;
}

// The sheet is plain text with @name placeholders, turned into colours by substring replacement
// below.
QString BrindleStyleSheet() {
    // Only widgets that look wrong with the palette alone are named here; the skinned windows
    // paint themselves and are untouched.
    QString sheet = QStringLiteral(R"(
QToolTip {
    color: @legend; background-color: @buttonBottom; border: 1px solid @buttonEdge;
    border-radius: 4px; padding: 4px 6px;
}
QMenu {
    color: @legend; background-color: @windowTop; border: 1px solid @border; padding: 4px;
}
QMenu::item { padding: 6px 28px 6px 14px; border-radius: 4px; background: transparent; }
QMenu::item:selected { color: #ffffff; background-color: @selected; }
QMenu::item:disabled { color: @dim; }
QMenu::separator { height: 1px; background: @border; margin: 4px 8px; }
QPushButton {
    color: @legend; border: 1px solid @buttonEdge; border-radius: 6px; padding: 5px 16px;
    min-width: 64px; min-height: 20px;
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                                      stop:0 @buttonTop, stop:1 @buttonBottom);
}
QPushButton:default { border-color: @accentDeep; }
QPushButton:hover, QPushButton:focus { border-color: @accent; }
QPushButton:hover {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                                      stop:0 @hoverTop, stop:1 @hoverBottom);
}
QPushButton:pressed { color: #ffffff; border-color: @accent; background-color: @accentDeep; }
QPushButton:disabled {
    color: @dim; border-color: @disabledEdge; background-color: @disabledFace;
}
QAbstractItemView {
    selection-color: #ffffff; selection-background-color: @selected;
}
QHeaderView::section {
    color: @legend; background-color: @card; border: none; padding: 4px 6px;
    border-right: 1px solid @cardBorder; border-bottom: 1px solid @cardBorder;
}
)");
    // Replacement is by plain substring, so a name that begins another must come after it.
    // Otherwise "@accent" would turn "@accentDeep" into a hex value followed by "Deep". The same
    // holds for "@card" and "@cardBorder".
    const struct {
        const char* name;
        uint32_t rgb;
    } colours[] = {
        // Longer names first, so "@buttonTop" is not eaten by a shorter name.
        {"@buttonBottom", sc::kButtonBottom},
        {"@buttonEdge", sc::kButtonEdge},
        {"@buttonTop", sc::kButtonTop},
        {"@hoverBottom", sc::kButtonHoverBottom},
        {"@hoverTop", sc::kButtonHoverTop},
        {"@disabledEdge", sc::kDisabledEdge},
        {"@disabledFace", sc::kDisabledFace},
        {"@accentDeep", sc::kAccentDeep},
        {"@accent", sc::kAccent},
        {"@cardBorder", sc::kCardBorder},
        {"@card", sc::kCard},
        {"@selected", sc::kSelectedFace},
        {"@windowTop", sc::kWindowTop},
        {"@border", sc::kBorder},
        {"@legend", sc::kLegend},
        {"@dim", sc::kLegendDim},
    };
    // Replaces every occurrence of each name, in table order. A placeholder missing from the table
    // stays in the sheet as literal text.
    for (const auto& c : colours)
        sheet.replace(QLatin1String(c.name), Hex(c.rgb));
    return sheet;
}

// The style must be set before the palette, because switching the application style resets the
// palette to its initial colours.
void ApplyBrindleStyle(QApplication& application) {
    // The application takes ownership of the style object.
    QApplication::setStyle(new BrindleProxyStyle);
    QApplication::setPalette(BrindlePalette());
    // The sheet comes last and applies on top of the proxy style and the palette.
    application.setStyleSheet(BrindleStyleSheet());
}

} // namespace brindle

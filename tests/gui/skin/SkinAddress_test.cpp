// What a skin's link and web buttons open: web and mail addresses as given, a page beside the
// program as a file URL, nothing for an empty value or a scheme the program does not hand out.
#include <QtTest>

#include "gui/skin/SkinAddress.h"

using namespace brindle;

// Tests the conversion from a skin's value to the target a button opens, and from a target to the
// text shown for it.
class SkinAddressTest : public QObject {
    Q_OBJECT

private slots:
    // An empty target means nothing is opened. Relative values are resolved against the program
    // directory that target() passes in: dot segments collapse and spaces are percent-encoded.
    // Surrounding spaces are trimmed, so a blank value counts as empty. Of the schemes here, only
    // http, https, mailto and file come through.
    void target_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("target");
        QTest::newRow("https") << "https://keyweave.example/brindle"
                               << "https://keyweave.example/brindle";
        QTest::newRow("http, spaces trimmed") << "  http://example.org/a?b=c  "
                                              << "http://example.org/a?b=c";
        QTest::newRow("mail") << "mailto:help@example.org"
                              << "mailto:help@example.org";
        QTest::newRow("file URL") << "file:///usr/share/doc/brindle/index.html"
                                  << "file:///usr/share/doc/brindle/index.html";
        QTest::newRow("beside the program") << "Help/index.html"
                                            << "file:///opt/brindle/Help/index.html";
        QTest::newRow("dot segments") << "./Help/../Help/index.html"
                                      << "file:///opt/brindle/Help/index.html";
        QTest::newRow("absolute path") << "/srv/manual.html"
                                       << "file:///srv/manual.html";
        QTest::newRow("space in name") << "Help/read me.html"
                                       << "file:///opt/brindle/Help/read%20me.html";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("other program") << "steam://run/1"
                                       << "";
        QTest::newRow("ftp") << "ftp://example.org/"
                             << "";
    }
    void target() {
        QFETCH(QString, value);
        QFETCH(QString, target);
        // The value goes in as a std::string, with the program directory ending in a slash.
        QCOMPARE(SkinAddressTarget(value.toStdString(), "/opt/brindle/"), target);
    }

    void text_localFileAsPath_webAddressAsItIs() {
        // For display, a file URL is shown as a local path with %20 decoded back to a space, while
        // a web address is shown unchanged.
        QCOMPARE(SkinAddressText(QStringLiteral("file:///opt/brindle/Help/read%20me.html")),
                 QStringLiteral("/opt/brindle/Help/read me.html"));
        QCOMPARE(SkinAddressText(QStringLiteral("https://example.org/")),
                 QStringLiteral("https://example.org/"));
    }
};

QTEST_MAIN(SkinAddressTest)
#include "SkinAddress_test.moc"

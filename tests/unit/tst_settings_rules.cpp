// The settings frame's size in the window, and what the account page sends or refuses.
#include "settings_rules.h"

#include <QTest>

using namespace orvell::settings;

// Each slot ending in _data fills a table, and the slot of the same name runs once per row. QFETCH
// finds a column by its name, so the variable names below must match the strings given to
// addColumn.
class TestSettingsRules : public QObject {
    Q_OBJECT

private slots:
    void shellGeometry_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QSizeF>("dialog");
        QTest::addColumn<double>("side");
        // 1600 - 32 = 1568 and 1000 - 32 = 968 both pass the caps, and 1060 * 0.26 = 275.6 is cut
        // to 248.
        QTest::newRow("large window: the caps") << QSizeF(1600, 1000) << QSizeF(1060, 760) << 248.0;
        QTest::newRow("exactly the caps plus margins")
            << QSizeF(1092, 792) << QSizeF(1060, 760) << 248.0;
        // 900 - 32 = 868 and 700 - 32 = 668 stay under the caps; the column is 225.68, still below
        // 248.
        QTest::newRow("smaller: 16 from each edge")
            << QSizeF(900, 700) << QSizeF(868, 668) << 868 * 0.26;
        // 954 * 0.26 = 248.04, just over the cap, so this is about the narrowest dialog with a
        // full column.
        QTest::newRow("column cap reached at 954") << QSizeF(986, 600) << QSizeF(954, 568) << 248.0;
        // Taking 32 off gives -12 and -22, which must come out as 0.
        QTest::newRow("tiny window never negative") << QSizeF(20, 10) << QSizeF(0, 0) << 0.0;
    }
    void shellGeometry()
    {
        QFETCH(QSizeF, window);
        QFETCH(QSizeF, dialog);
        QFETCH(double, side);
        QCOMPARE(shellSize(window), dialog);
        QCOMPARE(sideWidth(dialog.width()), side);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("sent"); // invalid: nothing sent
        QTest::newRow("unchanged") << "Вера" << QVariant();
        QTest::newRow("unchanged with spaces") << "  Вера " << QVariant();
        QTest::newRow("blank") << "   " << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("new, trimmed") << " Вера К " << QVariant("Вера К");
    }
    void displayName()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, sent);
        // The saved name is fixed here, so the "unchanged" rows depend on typing this same name.
        const std::optional<QString> name = displayNameToSave(typed, QStringLiteral("Вера"));
        QCOMPARE(name.has_value(), sent.isValid());
        if (name)
            QCOMPARE(*name, sent.toString());
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("error");
        const QString mismatch = QStringLiteral("Новые пароли не совпадают");
        const QString shortOne = QStringLiteral("Новый пароль должен быть не короче 6 символов");
        QTest::newRow("five") << "abcde"
                              << "abcde" << shortOne;
        QTest::newRow("six") << "abcdef"
                             << "abcdef"
                             << "";
        // "abc" is too short as well, so this row pins which of the two errors wins.
        QTest::newRow("mismatch before length") << "abc"
                                                << "abd" << mismatch;
        QTest::newRow("not trimmed: spaces differ") << "secret1"
                                                    << "secret1 " << mismatch;
        // Five spaces and one letter make six characters: spaces are neither stripped nor refused.
        QTest::newRow("spaces count") << "     a"
                                      << "     a"
                                      << "";
        // Characters as people count them: five emoji are five, not ten.
        QTest::newRow("five emoji") << "😀😀😀😀😀"
                                    << "😀😀😀😀😀" << shortOne;
        QTest::newRow("six emoji") << "😀😀😀😀😀😀"
                                   << "😀😀😀😀😀😀"
                                   << "";
        // Two empty fields match each other, so it is the length check that refuses them.
        QTest::newRow("empty") << ""
                               << "" << shortOne;
    }
    void passwords()
    {
        QFETCH(QString, fresh);
        QFETCH(QString, repeated);
        QFETCH(QString, error);
        QCOMPARE(passwordError(fresh, repeated), error);
    }

    void percents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("percent");
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("default") << 0.6 << 60;
        // 0.625 is exact in binary, so the product is exactly 62.5 and the row really tests the
        // tie.
        QTest::newRow("rounds half up") << 0.625 << 63;
        QTest::newRow("one") << 1.0 << 100;
        QTest::newRow("above") << 1.7 << 100;
        QTest::newRow("below") << -0.2 << 0;
        // Every ordered comparison with NaN is false, so a plain clamp lets it through, and
        // converting it to int is undefined.
        QTest::newRow("not a number") << std::nan("") << 0;
    }
    void percents()
    {
        QFETCH(double, value);
        QFETCH(int, percent);
        // Qualified because the fetched variable hides the function of the same name.
        QCOMPARE(orvell::settings::percent(value), percent);
    }
};

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"

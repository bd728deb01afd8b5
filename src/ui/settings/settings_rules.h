#pragma once

// The rules of the settings frame and the user's own settings: the frame's size in the window,
// what a name or password change sends or refuses, and how volumes read. Free of the store, so
// tables of cases can test them.

#include <QAbstractItemModel>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <optional>

namespace orvell::settings {

// The dialog: 16 from the window's edges, at most 1060 × 760.
QSizeF shellSize(QSizeF window);
// The navigation column: 26 % of the dialog, at most 248.
double sideWidth(double dialogWidth);

// The trimmed name when it is worth sending: not blank and not the current one.
std::optional<QString> displayNameToSave(const QString &typed, const QString &current);
constexpr int kMaxDisplayName = 32;

constexpr int kMinPassword = 6;
// Characters as people count them (code points): an emoji is one, not two.
int passwordLength(const QString &password);
// Empty when the new password may be sent; mismatched repetitions are reported first.
QString passwordError(const QString &replacement, const QString &repeated);

// The profile colours offered, as RGB.
const QList<int> &profileColors();

// round(value × 100), the value clamped to 0–1.
int percent(double value);

} // namespace orvell::settings

namespace orvell {

// The rules for QML, as the singleton "SettingsRules".
class SettingsRules : public QObject {
    Q_OBJECT
    // Role "rgb".
    Q_PROPERTY(QAbstractItemModel *profileColors READ profileColors CONSTANT)
    Q_PROPERTY(int maxDisplayName READ maxDisplayName CONSTANT)

public:
    explicit SettingsRules(QObject *parent = nullptr);

    QAbstractItemModel *profileColors() const { return m_profileColors; }
    static int maxDisplayName() { return settings::kMaxDisplayName; }

    Q_INVOKABLE static QSizeF shellSize(double windowWidth, double windowHeight)
    {
        return settings::shellSize({windowWidth, windowHeight});
    }
    Q_INVOKABLE static double sideWidth(double dialogWidth)
    {
        return settings::sideWidth(dialogWidth);
    }
    Q_INVOKABLE static QString passwordError(const QString &replacement, const QString &repeated)
    {
        return settings::passwordError(replacement, repeated);
    }
    Q_INVOKABLE static int percent(double value) { return settings::percent(value); }

private:
    QAbstractItemModel *m_profileColors;
};

} // namespace orvell

#pragma once

// The poll card's numbers and texts, what a click on an option sends, and the checks of the
// new-poll dialog.

#include "records/message.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvell::polls {

// A poll offers at most this many options, and needs at least kMinOptions.
inline constexpr int kMaxOptions = 10;
inline constexpr int kMinOptions = 2;
// What an option's text may hold in the dialog.
inline constexpr int kOptionMaxLength = 100;

// The whole poll as one user sees it (`me` 0: nobody signed in).
struct PollStats {
    QList<qint64> myVotes; // in option order
    bool voted = false;
    int total = 0;  // a user with two choices counts twice
    int voters = 0; // distinct users
    int top = 0;    // the most votes any option has
    bool showResults = false;
};

struct OptionStats {
    int votes = 0;
    double share = 0; // of `total`, 0 when nobody voted
    int percent = 0;
    bool mine = false;
    bool winner = false;
};

PollStats pollStats(const Poll &poll, qint64 me);
OptionStats optionStats(const PollStats &stats, const PollOption &option);
bool canClose(const Poll &poll, qint64 me, qint64 authorId, bool canModerate);

// The whole selection to send after a click on `optionId`: toggled for multiple choice; for
// single choice that option, or nothing when it was already the user's vote. A closed poll
// keeps the current votes.
QList<qint64> nextSelection(const Poll &poll, qint64 me, qint64 optionId);

// "1 голос", "2 голоса", "5 голосов".
QString votesWord(int n);
// The line under the question.
QString statusText(const Poll &poll);
// The footer's count: the votes, and the people when that number differs.
QString footerText(int total, int voters);
// Shown beside the count while the user may still change a vote.
QString changeHint(bool voted, bool closed);

// What the dialog sends, or why it sends nothing.
struct PollDraft {
    QString question;
    QStringList options;
    QString error; // empty: ready to send
};
// Trims everything, drops blank options; the question is checked before the options.
PollDraft checkDraft(const QString &question, const QStringList &options);
bool canAddOption(int count);
bool canRemoveOption(int count);
QString addOptionLabel(int count);

// The message row's "poll" value: { question, multi, closed, options: [{ id, text, userIds }] };
// the card reads it back with pollFromMap().
QVariantMap pollMap(const Poll &poll);
Poll pollFromMap(const QVariantMap &map);

} // namespace orvell::polls

namespace orvell {

// The dialog's rules for QML, as the singleton "PollRules".
class PollRules : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maxOptions READ maxOptions CONSTANT)
    Q_PROPERTY(int optionMaxLength READ optionMaxLength CONSTANT)
public:
    using QObject::QObject;

    static int maxOptions() { return polls::kMaxOptions; }
    static int optionMaxLength() { return polls::kOptionMaxLength; }

    // { question, options, error }.
    Q_INVOKABLE static QVariantMap checkDraft(const QString &question, const QStringList &options);
    Q_INVOKABLE static bool canAddOption(int count) { return polls::canAddOption(count); }
    Q_INVOKABLE static bool canRemoveOption(int count) { return polls::canRemoveOption(count); }
    Q_INVOKABLE static QString addOptionLabel(int count) { return polls::addOptionLabel(count); }
    Q_INVOKABLE static QString votesWord(int n) { return polls::votesWord(n); }
};

} // namespace orvell

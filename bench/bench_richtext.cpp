// What turning message content into blocks of styled runs costs: typical chat messages, and the
// worst 4,000-character inputs (markers that open and never close, markers ending inside
// tokens).
#include "bench_support.h"
#include "rich_text_view.h"
#include "richtext/markdown.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvell;
using orvell::bench::median;

namespace {

// Joins 3 to 27 random words into each message and gives some of them markup. The generator's seed
// is fixed, so every run of the program parses the same messages and its figures can be compared
// with earlier ones.
QStringList typicalMessages(int count)
{
    const QStringList words{"привет", "как",   "дела",     "сегодня", "вечером",
                            "созвон", "код",   "ревью",    "готово",  "спасибо",
                            "ок",     "давай", "посмотрю", "завтра"};
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    QRandomGenerator random(7);
    QStringList messages;
    for (int i = 0; i < count; ++i) {
        QStringList parts;
        const int length = 3 + int(random.bounded(25));
        for (int w = 0; w < length; ++w) {
            QString word = words.at(int(random.bounded(words.size())));
            // Each of the seven kinds of markup comes up for one word in 40 on average; the other
            // 33 values leave the word plain.
            switch (random.bounded(40)) {
            case 0:
                word = "**" + word + "**";
                break;
            case 1:
                word = "_" + word + "_";
                break;
            case 2:
                word = "`" + word + "`";
                break;
            case 3:
                word = QStringLiteral("<@%1>").arg(1000 + random.bounded(5000));
                break;
            case 4:
                word = "https://example.org/" + word + ",";
                break;
            case 5:
                word = "<:party:" + id + ">";
                break;
            case 6:
                word = "||" + word + "||";
                break;
            default:
                break;
            }
            parts << word;
        }
        QString message = parts.join(u' ');
        // About one message in 50 ends in a code block. The leading newline puts the opening fence
        // at the start of a line.
        if (random.bounded(50) == 0)
            message += "\n```cpp\nint main() { return 0; }\n```";
        messages << message;
    }
    return messages;
}

QStringList worstInputs()
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    // In the second pattern the closing underscore is part of an address, and in the third the
    // closing asterisks fall inside a code span. The single-marker patterns make an input of
    // nothing but markers.
    const QStringList patterns{"** __ ~~ || ` <@ http:// ",
                               "_a https://x.com/_ ",
                               "**a `b**` ",
                               "`",
                               "```",
                               "*",
                               "_x <:a_b:" + id + "> ",
                               "||"};
    QStringList inputs;
    // The extra copy makes up for the division's remainder before the cut to length: "```" is
    // repeated 4000 / 3 + 1 = 1,334 times, 4,002 characters, then cut to 4,000. The cut may fall
    // in the middle of a pattern.
    for (const QString &pattern : patterns)
        inputs << pattern.repeated(4000 / pattern.size() + 1).left(4000);
    return inputs;
}

// Times one pass over the whole list and divides by its length, so the result is an average per
// message. The list must not be empty.
double nsPerMessage(const QStringList &messages)
{
    QElapsedTimer timer;
    timer.start();
    // Summing the block counts gives every parse result a use; a sum of sizes is not negative, so
    // the check below does not fire.
    qsizetype blocks = 0;
    for (const QString &message : messages)
        blocks += parseMessage(message).blocks.size();
    const double ns = double(timer.nsecsElapsed()) / double(messages.size());
    if (blocks < 0)
        std::abort(); // keeps the work
    return ns;
}

// Parsed and built into the views' rich text, every message new to the cache; then the same
// again, as scrolling back over them does (no more than the cache holds).
std::pair<double, double> nsPerBuild(const QStringList &messages)
{
    // Made anew on each call, so nothing built in an earlier round is in it.
    RichTextViews views;
    // Mentions in the typical messages carry ids from 1000 to 5999, so the 1001 returned here is
    // among those that can turn up.
    views.setSources([](qint64 userId, std::optional<qint64>) { return QString::number(userId); },
                     [] { return qint64(1001); });
    const auto pass = [&] {
        QElapsedTimer timer;
        timer.start();
        qsizetype blocks = 0;
        for (const QString &message : messages)
            blocks += views.build(message, 1, {}, {}).blocks.size();
        if (blocks < 0)
            std::abort();
        return double(timer.nsecsElapsed()) / double(messages.size());
    };
    const double built = pass();
    // The second pass goes through the same `views`, which now holds what the first one built. For
    // more than 2,000 messages it is skipped, and the 0 returned means not measured.
    const double cached = messages.size() <= 2'000 ? pass() : 0;
    return {built, cached};
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QStringList typical = typicalMessages(10'000);
    const QStringList worst = worstInputs();
    std::vector<double> typicalNs, worstNs, builtNs, cachedNs, worstBuiltNs;
    for (int run = -1; run < runs; ++run) { // run -1 warms up
        const double t = nsPerMessage(typical);
        const double w = nsPerMessage(worst);
        const double built = nsPerBuild(typical).first;
        // A separate call on the first 2,000 messages, because the full list of 10,000 is over the
        // limit for the cached pass. Its own first pass fills the cache and its time is dropped.
        const double cached = nsPerBuild(typical.mid(0, 2'000)).second;
        const double worstBuilt = nsPerBuild(worst).first;
        if (run >= 0) {
            typicalNs.push_back(t);
            worstNs.push_back(w);
            builtNs.push_back(built);
            cachedNs.push_back(cached);
            worstBuiltNs.push_back(worstBuilt);
        }
    }
    qsizetype chars = 0;
    for (const QString &message : typical)
        chars += message.size();
    std::printf("typical: %d messages, %.0f characters on average; worst: %d inputs of 4,000\n",
                int(typical.size()), double(chars) / double(typical.size()), int(worst.size()));
    // Each value is one round's average over all messages, so this is the median of the rounds and
    // not of single messages.
    std::printf("typical message median: %8.0f ns (aim < 20,000)\n", median(typicalNs));
    std::printf("worst input median:     %8.0f ns\n", median(worstNs));
    std::printf("parsed and built into rich text, typical median: %8.0f ns\n", median(builtNs));
    std::printf("built again (2,000 of them, from the cache), median: %4.0f ns\n",
                median(cachedNs));
    std::printf("parsed and built, worst input median:            %8.0f ns\n",
                median(worstBuiltNs));
    return 0;
}

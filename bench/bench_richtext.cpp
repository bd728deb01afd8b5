// What turning message content into blocks of styled runs costs: typical chat messages, and the
// worst 4,000-character inputs (markers that open and never close, markers ending inside
// tokens).
#include "richtext/markdown.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvell;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
        if (random.bounded(50) == 0)
            message += "\n```cpp\nint main() { return 0; }\n```";
        messages << message;
    }
    return messages;
}

QStringList worstInputs()
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QStringList patterns{"** __ ~~ || ` <@ http:// ",
                               "_a https://x.com/_ ",
                               "**a `b**` ",
                               "`",
                               "```",
                               "*",
                               "_x <:a_b:" + id + "> ",
                               "||"};
    QStringList inputs;
    for (const QString &pattern : patterns)
        inputs << pattern.repeated(4000 / pattern.size() + 1).left(4000);
    return inputs;
}

double nsPerMessage(const QStringList &messages)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype blocks = 0;
    for (const QString &message : messages)
        blocks += parseMessage(message).blocks.size();
    const double ns = double(timer.nsecsElapsed()) / double(messages.size());
    if (blocks < 0)
        std::abort(); // keeps the work
    return ns;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QStringList typical = typicalMessages(10'000);
    const QStringList worst = worstInputs();
    std::vector<double> typicalNs, worstNs;
    for (int run = -1; run < runs; ++run) { // run -1 warms up
        const double t = nsPerMessage(typical);
        const double w = nsPerMessage(worst);
        if (run >= 0) {
            typicalNs.push_back(t);
            worstNs.push_back(w);
        }
    }
    qsizetype chars = 0;
    for (const QString &message : typical)
        chars += message.size();
    std::printf("typical: %d messages, %.0f characters on average; worst: %d inputs of 4,000\n",
                int(typical.size()), double(chars) / double(typical.size()), int(worst.size()));
    std::printf("typical message median: %8.0f ns (aim < 20,000)\n", median(typicalNs));
    std::printf("worst input median:     %8.0f ns\n", median(worstNs));
    return 0;
}

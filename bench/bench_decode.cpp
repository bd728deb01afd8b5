// How much decoding into records adds to parsing the JSON text, for the two payloads the client
// decodes most: the biggest server's detail and a page of 50 messages.
#include "dev_demo.h"
#include "dev_store.h"
#include "records/guild.h"
#include "records/message.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// Both texts are compact JSON. An empty messagePage means that no channel of the chosen guild
// qualified, which main() checks before it runs anything.
struct Payloads {
    QByteArray guildDetail;
    QByteArray messagePage;
};

// Serializes through the store's own JSON functions, so no server or network is involved. The
// store is local: only the byte arrays outlive the call.
Payloads makePayloads()
{
    devserver::Store store;
    devserver::seedGenerated(store, QStringLiteral("x"));
    // Relies on the seeding having created the user "bench", since the lookup's result is
    // dereferenced at once.
    const qint64 viewer = store.userByName(QStringLiteral("bench"))->id;

    // Compares member counts; on a tie the guild that comes first in the container wins.
    const auto biggest = std::max_element(
        store.guilds.begin(), store.guilds.end(), [](const auto &a, const auto &b) {
            return a.second.members.size() < b.second.members.size();
        });
    const devserver::Guild &guild = biggest->second;

    Payloads payloads;
    payloads.guildDetail =
        QJsonDocument(store.guildDetailJson(guild, viewer)).toJson(QJsonDocument::Compact);

    for (qint64 channelId : guild.channelIds) {
        const devserver::Channel &channel = store.channels.at(channelId);
        // The size check keeps end() - 50 below within the list: with exactly 50 messages the page
        // starts at begin(), with 49 it would start before it.
        if (channel.kind != QLatin1String("text") || channel.messages.size() < 50)
            continue;
        QJsonArray page;
        for (auto it = channel.messages.end() - 50; it != channel.messages.end(); ++it)
            page.append(store.messageJson(*it));
        payloads.messagePage = QJsonDocument(page).toJson(QJsonDocument::Compact);
        break;
    }
    return payloads;
}

const Payloads &payloads()
{
    // Built on the first call and shared by every benchmark after that, so repeated runs parse
    // identical bytes.
    static const Payloads instance = makePayloads();
    return instance;
}

// The baseline for guildParseDecode: the difference between their times is the cost of decoding.
void guildParse(benchmark::State &state)
{
    const QByteArray &bytes = payloads().guildDetail;
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    // Counts input text, not records: 1,000 iterations over 200,000 bytes report 200,000,000
    // bytes, so both variants' throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void guildParseDecode(benchmark::State &state)
{
    const QByteArray &bytes = payloads().guildDetail;
    for (auto _ : state) {
        orvell::Guild guild = orvell::Guild::decode(QJsonDocument::fromJson(bytes).object());
        benchmark::DoNotOptimize(guild);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void pageParse(benchmark::State &state)
{
    const QByteArray &bytes = payloads().messagePage;
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Beyond pageParse, this times building the list as well as decoding each message.
void pageParseDecode(benchmark::State &state)
{
    const QByteArray &bytes = payloads().messagePage;
    for (auto _ : state) {
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QList<orvell::Message> messages;
        // Sized up front so that regrowing the list does not count as decoding time.
        messages.reserve(array.size());
        for (const QJsonValue &value : array)
            messages.append(orvell::Message::decode(value));
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(guildParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(guildParseDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(pageParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(pageParseDecode)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Removes the flags it recognizes from argv; whatever is left is reported as unrecognized and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    const Payloads &data = payloads(); // seeded once, before any timing
    // Parsing empty text would still yield timings, but meaningless ones, so the program aborts
    // instead.
    if (data.guildDetail.isEmpty() || data.messagePage.isEmpty())
        qFatal("the generated account has no payloads to decode");
    // Context is printed in the report's header, so it has to be added before the benchmarks run.
    benchmark::AddCustomContext("guild detail bytes", std::to_string(data.guildDetail.size()));
    benchmark::AddCustomContext("message page bytes", std::to_string(data.messagePage.size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

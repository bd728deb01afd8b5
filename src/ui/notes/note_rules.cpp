/*
 * Decides and computes for the recorder and the painters without keeping state between calls.
 * Microphone reports pass through levelFromDbfs and appendLevel into a list that liveBars lays
 * out. A stored waveform goes through waveBars, whose result then answers height and played
 * queries per bar. releaseStep and dragStep only say what a gesture means; the recorder acts on
 * the answer.
 */
#include "note_rules.h"

#include "chat_format.h"

#include <algorithm>
#include <cmath>

namespace orvell::notes {

qint64 limitMs(NoteMode mode)
{
    return mode == NoteMode::video ? kVideoLimitMs : kVoiceLimitMs;
}

double levelFromDbfs(double dbfs)
{
    // std::clamp would pass a NaN through, as comparisons with it are false.
    if (std::isnan(dbfs))
        return 0.05;
    // The range -50 to 0 dBFS spreads over 0 to 1: -25 gives 0.5, while -60 gives -0.2 and is
    // raised to 0.05.
    return std::clamp((dbfs + 50) / 50, 0.05, 1.0);
}

void appendLevel(QList<double> &levels, double level)
{
    levels.append(level);
    if (levels.size() > kMaxLevels)
        levels.remove(0, levels.size() - kMaxLevels);
}

ReleaseStep releaseStep(bool locked, RecState state, qint64 elapsedUs)
{
    if (locked)
        return ReleaseStep::nothing;
    switch (state) {
    case RecState::idle:
        return ReleaseStep::nothing;
    case RecState::starting:
        return ReleaseStep::pending;
    case RecState::recording:
        return elapsedUs >= kShortestUs ? ReleaseStep::finish : ReleaseStep::tooShort;
    }
    return ReleaseStep::nothing;
}

QString tooShortHint(NoteMode mode)
{
    return mode == NoteMode::video ? QStringLiteral("Удерживайте кнопку, чтобы записать кружок")
                                   : QStringLiteral("Удерживайте кнопку, чтобы записать голосовое");
}

DragStep dragStep(QPointF offset)
{
    DragStep step;
    // Movement right or down is dropped: (30, -50) becomes (0, -50).
    step.offset = QPointF(std::min(0.0, offset.x()), std::min(0.0, offset.y()));
    // Cancel is tested first, so (-130, -90) cancels although it is also past the lock distance.
    // Exactly 120 does not cancel.
    if (-step.offset.x() > kCancelSlide) {
        step.cancel = true;
    } else if (-step.offset.y() > kLockSlide) {
        step.lock = true;
        step.offset = QPointF();
    }
    return step;
}

QString recordingTime(RecState state, qint64 elapsedMs)
{
    if (state == RecState::starting)
        return QStringLiteral("Подготовка…");
    const qint64 ms = std::max<qint64>(0, elapsedMs);
    // Tenths are cut, not rounded: 61,270 ms gives 270 / 100 = 2.
    return formatDuration(ms) + u',' + QString::number((ms % 1000) / 100);
}

QString recordTooltip(NoteMode mode, RecState state, bool locked)
{
    // Must come before the recording test, which would give a locked recording no tooltip.
    if (locked)
        return QStringLiteral("Отправить (Enter)");
    if (state == RecState::recording || state == RecState::starting)
        return {};
    return mode == NoteMode::video
               ? QStringLiteral("Удерживайте — записать кружок. Нажмите — голосовое")
               : QStringLiteral("Удерживайте — записать голосовое. Нажмите — кружок");
}

QString startFailure(NoteMode mode, const QString &error)
{
    QString text = error;
    if (text.size() > 120)
        text = text.left(120) + u'…';
    return (mode == NoteMode::video ? QStringLiteral("Не удалось включить камеру: ")
                                    : QStringLiteral("Не удалось включить микрофон: ")) +
           text;
}

QString recordingFileName(qint64 msSinceEpoch, bool aac)
{
    return QStringLiteral("orvell_rec_") + QString::number(msSinceEpoch) +
           (aac ? QStringLiteral(".m4a") : QStringLiteral(".wav"));
}

WaveBars waveBars(const QByteArray &waveform, double width)
{
    WaveBars bars;
    QList<int> values;
    if (waveform.isEmpty()) {
        values = QList<int>(48, 40);
    } else {
        // char may be signed; without the cast a byte of 200 could read as -56.
        for (const char byte : waveform)
            values.append(static_cast<unsigned char>(byte));
    }
    // More values than bars fit: each bar takes the loudest of the values it covers.
    const int fit = std::max(1, static_cast<int>(std::floor((std::max(0.0, width) + 2) / 3.5)));
    // The last bar needs no gap, hence the + 2 in fit: a width of 100 gives 102 / 3.5, so 29 bars,
    // which take 29 × 1.5 + 28 × 2 = 99.5.
    if (values.size() > fit) {
        QList<int> resampled;
        for (int i = 0; i < fit; ++i) {
            // Neighbouring ranges meet without gap or overlap: with 48 values in 29 bars, bar 0
            // covers value 0 and bar 1 values 1 and 2.
            const qsizetype from = values.size() * i / fit;
            const qsizetype to = std::max(from + 1, values.size() * (i + 1) / fit);
            resampled.append(*std::max_element(values.begin() + from, values.begin() + to));
        }
        values = resampled;
    }
    bars.values = values;
    const auto n = static_cast<double>(values.size());
    bars.barWidth = std::max((width - 2 * (n - 1)) / n, 1.5);
    return bars;
}

double WaveBars::barHeight(int i, double boxHeight) const
{
    return std::max(values.value(i) / 255.0 * boxHeight, 3.0);
}

bool WaveBars::played(int i, double fraction) const
{
    // Judged by the bar's centre: at 0.5 of 4 bars, bar 1 (0.375) is played and bar 2 (0.625) is
    // not.
    return values.isEmpty() ? false : (i + 0.5) / values.size() <= fraction;
}

double playedFraction(qint64 positionMs, qint64 totalMs)
{
    return totalMs <= 0 ? 0 : std::clamp(double(positionMs) / double(totalMs), 0.0, 1.0);
}

qint64 seekTarget(double x, double width, qint64 totalMs)
{
    if (width <= 0 || totalMs <= 0)
        return 0;
    return std::llround(std::clamp(x / width, 0.0, 1.0) * double(totalMs));
}

QList<double> liveBars(const QList<double> &levels, double width)
{
    const int count = std::max(0, static_cast<int>(std::floor(width / 5)));
    QList<double> bars(count, 0.05);
    // With 4 bars and 2 levels, the levels fill bars 2 and 3; with more levels than bars, the
    // oldest are left out.
    const qsizetype shown = std::min<qsizetype>(count, levels.size());
    for (qsizetype i = 0; i < shown; ++i)
        bars[count - shown + i] = levels.at(levels.size() - shown + i);
    return bars;
}

} // namespace orvell::notes

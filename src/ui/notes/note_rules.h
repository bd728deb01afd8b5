#pragma once

// The rules of voice and video notes that do not need a device: microphone levels, what a
// release or a drag of the record button means, the texts, the waveform's bars and seeking.

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

namespace orvell::notes {

enum class NoteMode { voice, video };
enum class RecState { idle, starting, recording };

inline constexpr int kMaxLevels = 60;
inline constexpr qint64 kVoiceLimitMs = 300'000;
inline constexpr qint64 kVideoLimitMs = 60'000;
// Shorter recordings are discarded (microseconds: the stopwatch's unit).
inline constexpr qint64 kShortestUs = 700'000;
inline constexpr double kCancelSlide = 120;
inline constexpr double kLockSlide = 80;
inline constexpr int kHoldMs = 220;

qint64 limitMs(NoteMode mode);

// A microphone report in dBFS as a bar level, 0.05 … 1. Silence (minus infinity) and reports
// that are not numbers read as the lowest level.
double levelFromDbfs(double dbfs);
// Appends a level, keeping the newest kMaxLevels.
void appendLevel(QList<double> &levels, double level);

enum class ReleaseStep { nothing, pending, finish, tooShort };
// What letting go of the button does.
ReleaseStep releaseStep(bool locked, RecState state, qint64 elapsedUs);
QString tooShortHint(NoteMode mode);

struct DragStep {
    QPointF offset; // each coordinate at most 0
    bool cancel = false;
    bool lock = false;
};
DragStep dragStep(QPointF offset);

// "Подготовка…" while starting, else "m:ss,t".
QString recordingTime(RecState state, qint64 elapsedMs);
// The record button's tooltip; empty while recording unlocked.
QString recordTooltip(NoteMode mode, RecState state, bool locked);
// A start failure's report: the prefix of the mode and the error, cut at 120 characters.
QString startFailure(NoteMode mode, const QString &error);
QString recordingFileName(qint64 msSinceEpoch, bool aac);

// Bars of a waveform in a box: the heights (0 … 255) resampled to the bars that fit (at most
// one per 3.5 pixels: bars at least 1.5 wide with gaps of 2), or 48 bars of 40 without data.
struct WaveBars {
    QList<int> values;
    double barWidth = 1.5;
    double gap = 2;
    // Height of bar i in a box this high.
    double barHeight(int i, double boxHeight) const;
    // Whether bar i is drawn as played.
    bool played(int i, double fraction) const;
};
WaveBars waveBars(const QByteArray &waveform, double width);
double playedFraction(qint64 positionMs, qint64 totalMs);
// Seek target for a tap or drag at x in a waveform this wide.
qint64 seekTarget(double x, double width, qint64 totalMs);

// The live levels painter: floor(width ÷ 5) bars, the newest at the right end, 0.05 where no
// data reaches; heights max(level × height, 3).
QList<double> liveBars(const QList<double> &levels, double width);

} // namespace orvell::notes

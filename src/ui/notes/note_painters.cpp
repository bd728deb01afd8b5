/*
 * Two Qt Quick items draw centred, rounded bars whose layout is worked out in note_rules. The
 * setters here return early on an unchanged value; otherwise they store it, emit their signal and
 * call update(), which only schedules a paint. paint() recomputes the bars from the current width,
 * so no layout is cached.
 */
#include "note_painters.h"

#include <QPainter>
#include <QPainterPath>

namespace orvell::notes {

LiveLevels::LiveLevels(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LiveLevels::setRecorder(NoteRecorder *recorder)
{
    if (recorder == m_recorder)
        return;
    // Without this the previous recorder would go on triggering repaints.
    disconnect(m_connection);
    m_recorder = recorder;
    if (recorder)
        m_connection = connect(recorder, &NoteRecorder::changed, this, [this] { update(); });
    emit recorderChanged();
    update();
}

void LiveLevels::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void LiveLevels::paint(QPainter *painter)
{
    const QList<double> bars =
        liveBars(m_recorder ? m_recorder->levels() : QList<double>{}, width());
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    const double h = height();
    for (qsizetype i = 0; i < bars.size(); ++i) {
        // Bars are 3 wide on a pitch of 5, the same 5 that liveBars divides the width by; change
        // both together.
        const double barHeight = std::max(bars[i] * h, 3.0);
        painter->drawRoundedRect(QRectF(double(i) * 5, (h - barHeight) / 2, 3, barHeight), 1.5,
                                 1.5);
    }
}

Waveform::Waveform(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void Waveform::setWaveform(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    const auto decoded =
        QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A string that fails to decode leaves no bytes, so paint() falls back to the even bars.
    m_bytes = decoded ? *decoded : QByteArray();
    emit waveformChanged();
    update();
}

void Waveform::setPlayed(double played)
{
    // qFuzzyCompare is relative and does not work against 0, so both sides are shifted by 1.
    if (qFuzzyCompare(played + 1, m_played + 1))
        return;
    m_played = played;
    emit playedChanged();
    update();
}

double Waveform::seekTarget(double x, double totalMs) const
{
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function.
    return double(notes::seekTarget(x, width(), qint64(totalMs)));
}

void Waveform::paint(QPainter *painter)
{
    const WaveBars bars = waveBars(m_bytes, width());
    painter->setPen(Qt::NoPen);
    QColor rest = m_restColor;
    rest.setAlphaF(rest.alphaF() * 0.45);
    const double h = height();
    for (int i = 0; i < bars.values.size(); ++i) {
        const double barHeight = bars.barHeight(i, h);
        const double x = i * (bars.barWidth + bars.gap);
        painter->setBrush(bars.played(i, m_played) ? m_playedColor : rest);
        painter->drawRoundedRect(QRectF(x, (h - barHeight) / 2, bars.barWidth, barHeight),
                                 bars.barWidth / 2, bars.barWidth / 2);
    }
}

} // namespace orvell::notes

/*
 * Declares two items that hold what they draw and work out bar positions afresh in paint(). One
 * follows a recorder through its changed signal, the other is fed a string and a fraction. Neither
 * plays or seeks: seekTarget only turns an x position into a time for the caller.
 */
#pragma once

// The painted parts of notes: the live microphone levels while recording, and a voice note's
// waveform with its played part.

#include "note_recorder.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>

namespace orvell::notes {

class LiveLevels : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(orvell::notes::NoteRecorder *recorder READ recorder WRITE setRecorder NOTIFY
                   recorderChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit LiveLevels(QQuickItem *parent = nullptr);
    NoteRecorder *recorder() const { return m_recorder; }
    void setRecorder(NoteRecorder *recorder);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

signals:
    void recorderChanged();
    void colorChanged();

private:
    // Not owned; a recorder destroyed first turns this null, and paint() then draws bars at the
    // lowest level.
    QPointer<NoteRecorder> m_recorder;
    // Kept so that setRecorder can cut just this link.
    QMetaObject::Connection m_connection;
    QColor m_color;
};

class Waveform : public QQuickPaintedItem {
    Q_OBJECT
    // The attachment's waveform in base64; empty draws the even bars.
    Q_PROPERTY(QString waveform READ waveform WRITE setWaveform NOTIFY waveformChanged)
    Q_PROPERTY(double played READ played WRITE setPlayed NOTIFY playedChanged)
    Q_PROPERTY(QColor playedColor MEMBER m_playedColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor restColor MEMBER m_restColor NOTIFY colorsChanged)
public:
    explicit Waveform(QQuickItem *parent = nullptr);
    QString waveform() const { return m_data; }
    void setWaveform(const QString &data);
    double played() const { return m_played; }
    void setPlayed(double played);
    Q_INVOKABLE double seekTarget(double x, double totalMs) const;
    void paint(QPainter *painter) override;

signals:
    void waveformChanged();
    void playedChanged();
    void colorsChanged();

private:
    QString m_data;
    // m_data decoded; empty when the string is empty or not valid base64.
    QByteArray m_bytes;
    // A share of the whole note, not a time: a bar counts as played once this reaches its centre.
    double m_played = 0;
    QColor m_playedColor;
    QColor m_restColor;
};

} // namespace orvell::notes

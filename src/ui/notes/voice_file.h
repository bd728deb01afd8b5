#pragma once

// The file a voice note's samples are written into as they arrive from the microphone: AAC in
// an MP4 container through a small GStreamer pipeline, or a plain WAV where no AAC encoder is
// installed. Every sample handed in is kept, from the first one, and the length is what was
// written, not what a device reported.

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace orvell::notes {

class VoiceFile {
public:
    virtual ~VoiceFile() = default;
    // Appends 16-bit mono samples at the rate the file was opened with.
    virtual void write(const qint16 *samples, qsizetype count) = 0;
    // Closes the file; true when it is complete and holds at least one sample. After a false
    // answer the caller removes what is left.
    virtual QCoro::Task<bool> finish() = 0;

    qint64 samples() const { return m_samples; }
    int rate() const { return m_rate; }
    // Samples written ÷ rate.
    qint64 durationMs() const { return m_rate > 0 ? m_samples * 1000 / m_rate : 0; }

protected:
    explicit VoiceFile(int rate)
        : m_rate(rate)
    {}
    qint64 m_samples = 0;

private:
    int m_rate;
};

// Whether AAC files can be written here (GStreamer with an AAC encoder and the MP4 muxer).
bool aacEncoderAvailable();

// Opens a file at path for samples at this rate; throws std::runtime_error with the reason.
std::unique_ptr<VoiceFile> openWavFile(const QString &path, int rate);
std::unique_ptr<VoiceFile> openAacFile(const QString &path, int rate);

} // namespace orvell::notes

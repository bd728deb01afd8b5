/*
 * Writes voice notes to disk in two formats behind one interface: WavFile writes the PCM bytes
 * itself, while AacFile feeds a GStreamer pipeline that encodes and muxes them. Either opens its
 * target in the constructor, takes samples through write() and settles the result in finish(). A
 * failed write is remembered, later samples are then ignored and finish() reports false, so the
 * caller needs no check per block. The shared sample count grows only by accepted blocks and
 * supplies both the WAV sizes and the AAC timestamps. The AAC part is built only with
 * ORVELL_NOTES_GST.
 */
#include "voice_file.h"

#include <QCoroTimer>
#include <QFile>
#include <QtEndian>
#include <chrono>
#include <stdexcept>

#ifdef ORVELL_NOTES_GST
#include "gst/gst_runtime.h"

#include <gst/app/gstappsrc.h>
#endif

namespace orvell::notes {

using namespace std::chrono_literals;

namespace {

// RIFF/WAVE with one PCM "fmt " chunk and one "data" chunk; the sizes are filled in at the end.
class WavFile final : public VoiceFile {
public:
    WavFile(const QString &path, int rate)
        : VoiceFile(rate)
        , m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(m_file.errorString().toStdString());
        // A header with a data size of zero takes up the first 44 bytes, so the samples land
        // behind it and finish() can overwrite it in place.
        m_ok = m_file.write(header(rate, 0)) == kHeaderBytes;
    }

    // Converts to little-endian, as WAV requires, whatever the host's byte order. A short write
    // clears m_ok for good and its block is not counted.
    void write(const qint16 *samples, qsizetype count) override
    {
        if (count <= 0 || !m_ok)
            return;
        QByteArray bytes(count * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < count; ++i)
            qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
        m_ok = m_file.write(bytes) == bytes.size();
        if (m_ok)
            m_samples += count;
    }

    // Goes back to the start and rewrites the header with the real size; flush() brings out write
    // errors that buffering had held back. A second call finds the file closed and repeats the
    // first answer.
    QCoro::Task<bool> finish() override
    {
        if (m_file.isOpen()) {
            m_ok = m_ok && m_file.seek(0) &&
                   m_file.write(header(rate(), m_samples * 2)) == kHeaderBytes && m_file.flush();
            m_file.close();
        }
        co_return m_ok &&m_samples > 0;
    }

private:
    static constexpr qint64 kHeaderBytes = 44;

    // The RIFF size leaves out its own first 8 bytes, hence 36 plus the data. One second at 16000
    // Hz has 32000 data bytes, so the RIFF size is 32036 and the whole file 32044 bytes.
    static QByteArray header(int rate, qint64 dataBytes)
    {
        QByteArray h(kHeaderBytes, '\0');
        char *p = h.data();
        const auto put32 = [p](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
        const auto put16 = [p](int at, quint16 v) { qToLittleEndian<quint16>(v, p + at); };
        memcpy(p, "RIFF", 4);
        put32(4, quint32(36 + dataBytes));
        memcpy(p + 8, "WAVEfmt ", 8);
        put32(16, 16);                // the fmt chunk's size
        put16(20, 1);                 // PCM
        put16(22, 1);                 // mono
        put32(24, quint32(rate));     // samples per second
        put32(28, quint32(rate) * 2); // bytes per second
        put16(32, 2);                 // bytes per frame
        put16(34, 16);                // bits per sample
        memcpy(p + 36, "data", 4);
        put32(40, quint32(dataBytes));
        return h;
    }

    QFile m_file;
    bool m_ok = false;
};

#ifdef ORVELL_NOTES_GST

using media::gst::GstRef;

// Shared by the constructor and aacEncoderAvailable(), so both ask for the same elements. It has
// to list what the constructor creates.
constexpr std::initializer_list<const char *> kAacElements{"appsrc", "audioconvert", "avenc_aac",
                                                           "mp4mux", "filesink"};

// appsrc ! audioconvert ! avenc_aac ! mp4mux ! filesink. Buffers carry timestamps counted in
// samples, so the container's length is exactly what was written. Everything runs on the
// caller's thread: samples are pushed and the bus is polled, no GStreamer callback reaches us.
class AacFile final : public VoiceFile {
public:
    // When this throws, the destructor does not run: the members release what they hold, but a
    // pipeline that was told to play has to be shut down here first.
    AacFile(const QString &path, int rate)
        : VoiceFile(rate)
    {
        media::gst::ensureRuntime();
        if (!gst_is_initialized() || !media::gst::hasElements(kAacElements))
            throw std::runtime_error("нет кодировщика AAC");
        m_pipeline = GstRef<GstElement>::adopt(gst_pipeline_new("voice-note"));
        GstElement *source = gst_element_factory_make("appsrc", nullptr);
        GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement *encoder = gst_element_factory_make("avenc_aac", nullptr);
        GstElement *muxer = gst_element_factory_make("mp4mux", nullptr);
        GstElement *sink = gst_element_factory_make("filesink", nullptr);
        if (!source || !convert || !encoder || !muxer || !sink) {
            // New elements carry a floating reference and belong to nobody until a bin takes them.
            // Sinking that reference and dropping it frees the ones that were made.
            for (GstElement *made : {source, convert, encoder, muxer, sink})
                if (made)
                    gst_object_unref(gst_object_ref_sink(made));
            throw std::runtime_error("нет кодировщика AAC");
        }
        // From here the pipeline owns the elements, so a later failure needs no release of its own
        // for them.
        gst_bin_add_many(GST_BIN(m_pipeline.get()), source, convert, encoder, muxer, sink, nullptr);
        if (!gst_element_link_many(source, convert, encoder, muxer, sink, nullptr))
            throw std::runtime_error("кодировщик AAC не подключился");
        m_source = GstRef<GstElement>::share(source);

        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE",
                                            "layout", G_TYPE_STRING, "interleaved", "rate",
                                            G_TYPE_INT, rate, "channels", G_TYPE_INT, 1, nullptr);
        gst_app_src_set_caps(GST_APP_SRC(source), caps);
        gst_caps_unref(caps);
        // Makes appsrc work in time instead of bytes, its default, to match the timestamps write()
        // puts on the buffers.
        gst_util_set_object_arg(G_OBJECT(source), "format", "time");
        gst_util_set_object_arg(G_OBJECT(encoder), "bitrate", "96000");
        const QByteArray location = QFile::encodeName(path);
        g_object_set(sink, "location", location.constData(), nullptr);

        if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) ==
            GST_STATE_CHANGE_FAILURE) {
            // Read before the change to NULL, because a pipeline flushes its bus on the way down
            // and the reason would be lost.
            const QString reason = takeError();
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
            throw std::runtime_error(
                (reason.isEmpty() ? QStringLiteral("кодировщик AAC не запустился") : reason)
                    .toStdString());
        }
    }

    // Covers a note dropped without finish(), since a pipeline must be in the NULL state before it
    // is freed. After finish() it is there already.
    ~AacFile() override
    {
        if (m_pipeline)
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    }

    void write(const qint16 *samples, qsizetype count) override
    {
        if (count <= 0 || m_failed || m_ended)
            return;
        const gsize bytes = gsize(count) * 2;
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            if (buffer)
                gst_buffer_unref(buffer);
            m_failed = true;
            return;
        }
        for (qsizetype i = 0; i < count; ++i)
            qToLittleEndian<qint16>(samples[i], map.data + 2 * i);
        gst_buffer_unmap(buffer, &map);
        // The start of a sample in nanoseconds, rounded down; the scaling function keeps the large
        // product from overflowing.
        const auto at = [this](qint64 sample) {
            return gst_util_uint64_scale(guint64(sample), GST_SECOND, guint64(rate()));
        };
        GST_BUFFER_PTS(buffer) = at(m_samples);
        // A difference of two positions, so rounding does not add up and a buffer ends exactly
        // where the next begins. At 48000 Hz, single samples would start at 0, 20833 and 41666 ns
        // and last 20833, 20833 and 20834 ns.
        GST_BUFFER_DURATION(buffer) = at(m_samples + count) - at(m_samples);
        // Takes the buffer.
        if (gst_app_src_push_buffer(GST_APP_SRC(m_source.get()), buffer) != GST_FLOW_OK)
            m_failed = true;
        else
            m_samples += count;
    }

    QCoro::Task<bool> finish() override
    {
        if (m_ended)
            co_return false;
        // Set before the first wait: while this coroutine is suspended, write() does nothing and a
        // second finish() returns false at once.
        m_ended = true;
        bool complete = false;
        // A note without samples or with a failed push skips the end of the stream and goes
        // straight to the shutdown, with false as the answer.
        if (!m_failed && m_samples > 0 &&
            gst_app_src_end_of_stream(GST_APP_SRC(m_source.get())) == GST_FLOW_OK) {
            // The muxer writes its index once the end of the stream reached it: a few ms of work
            // for a note, bounded so that a stuck pipeline cannot hold the recorder forever.
            GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
            // Up to 500 pauses of 10 ms, about 5 seconds; running out of them counts as
            // incomplete. The sleep gives the thread back to the event loop, so the object has to
            // stay alive until the task is done.
            for (int i = 0; i < 500; ++i) {
                GstMessage *message = gst_bus_pop_filtered(
                    bus.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
                if (message) {
                    complete = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
                    if (!complete)
                        logError(message);
                    gst_message_unref(message);
                    break;
                }
                co_await QCoro::sleepFor(10ms);
            }
        }
        // Shutting the pipeline down closes the file, so this comes before the caller learns the
        // result and moves or removes it.
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        co_return complete;
    }

private:
    static void logError(GstMessage *message)
    {
        GError *error = nullptr;
        // Hands over a newly allocated error, which has to be freed here.
        gst_message_parse_error(message, &error, nullptr);
        qCWarning(lcGst) << "voice note encoder:"
                         << (error ? QString::fromUtf8(error->message) : QString());
        if (error)
            g_error_free(error);
    }

    // The first error the pipeline posted, if any.
    QString takeError()
    {
        GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
        // Does not wait: an error that has not been posted yet gives an empty string, and the
        // constructor then uses its own text.
        GstMessage *message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
        if (!message)
            return {};
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        gst_message_unref(message);
        return text;
    }

    GstRef<GstElement> m_pipeline;
    GstRef<GstElement> m_source;
    bool m_failed = false;
    bool m_ended = false;
};

#endif

} // namespace

bool aacEncoderAvailable()
{
#ifdef ORVELL_NOTES_GST
    // Looked up once and kept for the life of the process, so an encoder installed while the
    // program runs goes unnoticed.
    static const bool available = [] {
        media::gst::ensureRuntime();
        return gst_is_initialized() && media::gst::hasElements(kAacElements);
    }();
    return available;
#else
    return false;
#endif
}

std::unique_ptr<VoiceFile> openWavFile(const QString &path, int rate)
{
    return std::make_unique<WavFile>(path, rate);
}

std::unique_ptr<VoiceFile> openAacFile(const QString &path, int rate)
{
#ifdef ORVELL_NOTES_GST
    return std::make_unique<AacFile>(path, rate);
#else
    (void)path;
    (void)rate;
    // The same exception and text as for a missing encoder, so a caller has one case to handle.
    throw std::runtime_error("нет кодировщика AAC");
#endif
}

} // namespace orvell::notes

/*
 * Works out what the voice page shows from values its callers pass in. deviceEntries() builds the
 * list whose positions shownEntry() returns, so both rely on entry 0 being the default. The
 * display source is state shared by the whole process, while each KeyBinder holds its own and
 * moves from start() through repeated tick() calls.
 */
#include "voice_settings_rules.h"

#include "voice/share_quality.h"

#include <algorithm>

namespace orvell::voicesettings {

namespace {

std::function<bool()> &fastDisplaySource()
{
    static std::function<bool()> source;
    return source;
}

} // namespace

QList<CodecChoice> codecChoices()
{
    return {{QStringLiteral("VP8"), QStringLiteral("vp8")},
            {QStringLiteral("H.264"), QStringLiteral("h264")},
            {QStringLiteral("VP9"), QStringLiteral("vp9")},
            {QStringLiteral("AV1"), QStringLiteral("av1")}};
}

QString selectedCodec(const QString &stored)
{
    const QList<CodecChoice> choices = codecChoices();
    // The match is exact and case-sensitive: a stored "VP9" is not "vp9" and shows as "h264".
    const bool offered = std::any_of(choices.begin(), choices.end(),
                                     [&](const CodecChoice &c) { return c.value == stored; });
    return offered ? stored : QStringLiteral("h264");
}

QList<DeviceEntry> deviceEntries(const QList<media::Device> &devices)
{
    QList<DeviceEntry> entries;
    entries.reserve(devices.size() + 1);
    entries.append({std::nullopt, QStringLiteral("По умолчанию")});
    for (const media::Device &device : devices)
        entries.append({device.id, device.label.isEmpty() ? device.id : device.label});
    return entries;
}

int shownEntry(const QList<DeviceEntry> &entries, const std::optional<QString> &stored)
{
    if (!stored)
        return 0;
    for (int i = 0; i < entries.size(); ++i) {
        // `stored` holds a value here, so the default's empty id cannot match; with devices a and
        // b, a stored b gives 2.
        if (entries.at(i).id == stored)
            return i;
    }
    return 0;
}

ProcessingSwitch processingSwitch(bool stored, bool musicMode)
{
    return musicMode ? ProcessingSwitch{false, false} : ProcessingSwitch{stored, true};
}

QString fpsInfoText(bool supports120Fps)
{
    return supports120Fps
               ? QStringLiteral("Экран 1080p · 120 к/с доступен: обнаружен дисплей с частотой от "
                                "120 Гц.")
               : QStringLiteral("Экран 1080p · 120 к/с появится при обнаружении дисплея с "
                                "частотой от 120 Гц.");
}

bool supports120Fps()
{
    const std::function<bool()> &source = fastDisplaySource();
    // Setting an empty function brings back the check of the real displays.
    return source ? source() : orvell::supports120Fps(systemDisplays());
}

void setSupports120Fps(std::function<bool()> source)
{
    fastDisplaySource() = std::move(source);
}

void KeyBinder::start()
{
    m_active = true;
    m_waitingRelease = true;
}

KeyBinder::Step KeyBinder::tick(std::optional<int> pressed)
{
    if (!m_active)
        return Step::waiting;
    if (m_waitingRelease) {
        // This poll only clears the flag; a key counts from the next one. Held Shift, nothing,
        // then 65 gives waiting, waiting, chosen.
        if (!pressed)
            m_waitingRelease = false;
        return Step::waiting;
    }
    if (!pressed)
        return Step::waiting;
    // Ends the binding for Escape too, which leaves m_chosen as it was.
    m_active = false;
    if (*pressed == kEscape)
        return Step::cancelled;
    m_chosen = *pressed;
    return Step::chosen;
}

} // namespace orvell::voicesettings

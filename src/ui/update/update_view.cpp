// The updater's view for the banner and the about page.

#include "update_view.h"

#include "detach.h"

namespace orvell {

UpdateView::UpdateView(QObject *parent)
    : QObject(parent)
{}

// The updater is not owned here: m_updater turns null by itself when the updater is destroyed, and
// the getters then fall back to idle, zero or empty values.
void UpdateView::setUpdater(update::Updater *updater)
{
    // An old updater that lives on would otherwise keep firing this view's signal; it also keeps
    // setting the same updater twice from connecting it twice.
    if (m_updater)
        m_updater->disconnect(this);
    m_updater = updater;
    if (updater)
        connect(updater, &update::Updater::changed, this, &UpdateView::changed);
    // Emitted for a null updater too, because the properties read through it and all of them may
    // now differ.
    emit changed();
}

update::Phase UpdateView::phaseValue() const
{
    return m_updater ? m_updater->phase() : update::Phase::idle;
}

QString UpdateView::phase() const
{
    return update::phaseName(phaseValue());
}

QString UpdateView::version() const
{
    return m_updater && m_updater->release() ? m_updater->release()->version : QString();
}

QString UpdateView::notes() const
{
    return m_updater && m_updater->release() ? m_updater->release()->notes : QString();
}

double UpdateView::progress() const
{
    return m_updater ? m_updater->progress() : 0.0;
}

int UpdateView::percent() const
{
    return update::percentOf(progress());
}

QString UpdateView::error() const
{
    return m_updater ? m_updater->error() : QString();
}

QString UpdateView::checkError() const
{
    return m_updater ? m_updater->checkError() : QString();
}

QString UpdateView::currentVersion() const
{
    return m_updater ? m_updater->currentVersion() : QString();
}

bool UpdateView::bannerVisible() const
{
    return update::bannerShown(phaseValue(), m_updater && m_updater->release());
}

// Visibility is decided in bannerVisible() alone, so text and button are both empty whenever the
// banner is hidden.
QString UpdateView::bannerText() const
{
    if (!bannerVisible())
        return {};
    return update::bannerText(phaseValue(), version(), progress(), error());
}

QString UpdateView::buttonText() const
{
    return bannerVisible() ? update::bannerButton(phaseValue()) : QString();
}

PendingCall *UpdateView::check()
{
    // A failed call is returned instead of null, so the caller handles a missing updater like any
    // other failure.
    if (!m_updater)
        return PendingCall::failed(this, QStringLiteral("Проверка обновлений недоступна"));
    return PendingCall::start(this, m_updater->check(),
                              [](const std::optional<update::Release> &release) {
                                  return QVariant(release ? release->version : QString());
                              });
}

// Nothing is returned to wait on: the caller follows the install through phase, progress and
// error.
void UpdateView::install()
{
    if (m_updater)
        detach(m_updater->install(), "update install");
}

// Reads checkError() at the moment of the call, so ask for the text before another check is
// started.
QString UpdateView::checkResultText(const QString &foundVersion) const
{
    return update::manualCheckText(foundVersion, checkError());
}

} // namespace orvell

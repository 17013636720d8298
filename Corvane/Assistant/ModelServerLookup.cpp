/*
 * Runs looks for the model server in the background. Construction, a settings change and the first
 * ask for an assistant all lead to lookNow(), and looks may overlap, so running_ is a count: with
 * two started, isLooking() stays true until both have ended.
 */
#include "Corvane/Assistant/ModelServerLookup.h"

#include "Corvane/Assistant/ModelServerSettings.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include <QPointer>

namespace corvane {

ModelServerLookup::ModelServerLookup(ModelServerSettings &settings, QObject *parent)
    : QObject(parent), settings_(settings)
{
    connect(&settings_, &ModelServerSettings::changed, this, &ModelServerLookup::lookNow);
    // Asked on the GUI thread, the look starts from the event loop, after the ask has had its answer.
    OnDeviceAssistant::setFirstAskHook([self = QPointer<ModelServerLookup>(this)] {
        if (ModelServerLookup *lookup = self.data())
            QMetaObject::invokeMethod(lookup, &ModelServerLookup::lookNow, Qt::QueuedConnection);
    });
    lookNow();
}

ModelServerLookup::~ModelServerLookup()
{
    OnDeviceAssistant::setFirstAskHook({});
}

void ModelServerLookup::lookNow()
{
    ++running_;
    runInBackground(
        this,
        [look = OnDeviceAssistant::LocalModelLook(settings_.lookSettings())](std::stop_token stop) {
            look.run(std::move(stop));
        },
        [this](const Outcome<void> &) {
            // Lowered before the signal, so a slot that calls isLooking() no longer counts this
            // look.
            --running_;
            emit looked();
        });
}

} // namespace corvane
